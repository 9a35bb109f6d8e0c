// GTK may be touched only on the thread that runs its main loop; everything else hands its
// work over with onMainThread.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include <glib.h>

namespace telvik::shell::desktop {

// Runs fn on the GTK main loop, always later (never inline), so a caller on the loop's own
// thread sees the same order as any other. Work queued after the loop has ended never runs.
// GLib's queue orders the hand-over with its own locks, which ThreadSanitizer cannot see; this
// lock, taken once on each side, states the same order in a form it does.
inline std::mutex handOverLock;

inline void onMainThread(std::function<void()> fn) {
    std::function<void()>* heap;
    {
        std::lock_guard guard(handOverLock);
        heap = new std::function<void()>(std::move(fn));
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            std::function<void()> run;
            {
                std::lock_guard guard(handOverLock);
                run = std::move(*static_cast<std::function<void()>*>(p));
            }
            run();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace telvik::shell::desktop
