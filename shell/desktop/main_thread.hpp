// GTK may be touched only on the thread that runs its main loop; everything else hands its
// work over with onMainThread.
#pragma once

#include <functional>
#include <utility>

#include <glib.h>

namespace telvik::shell::desktop {

// Runs fn on the GTK main loop, always later (never inline), so a caller on the loop's own
// thread sees the same order as any other. Work queued after the loop has ended never runs.
inline void onMainThread(std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace telvik::shell::desktop
