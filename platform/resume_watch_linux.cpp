// logind's PrepareForSleep signal through GDBus: true before the system sleeps, false once it
// has resumed. The watch runs its own GLib main context on its own thread, on a private
// connection (the shared system-bus connection would end the process if the bus went away).
#include "platform/resume_watch.hpp"

#include <gio/gio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace telvik::platform {
namespace {

constexpr const char* kLoginName = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";

class GDBusResumeWatch final : public ResumeWatch {
public:
    GDBusResumeWatch(std::string address, std::function<void()> onResume)
        : address_(std::move(address)), onResume_(std::move(onResume)), context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mu_);
        ready_.wait(lock, [this] { return started_; });
    }

    ~GDBusResumeWatch() override {
        // Quits the loop from inside its own context, so a quit before the loop runs is not lost.
        g_main_context_invoke(
            context_, [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    bool active() const override {
        std::lock_guard lock(mu_);
        return active_;
    }

private:
    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                         gpointer self) {
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
        gboolean sleeping = TRUE;
        g_variant_get(params, "(b)", &sleeping);
        if (!sleeping) static_cast<GDBusResumeWatch*>(self)->onResume_();
    }

    void run() {
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = connect();
        guint subscription = 0;
        if (bus) {
            // Only the login manager's own signals: another client on the bus may send one
            // with the same names, and the sender is what tells them apart.
            subscription = g_dbus_connection_signal_subscribe(bus, kLoginName, kLoginInterface, "PrepareForSleep",
                                                              kLoginPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              &GDBusResumeWatch::onSignal, this, nullptr);
        }
        {
            std::lock_guard lock(mu_);
            started_ = true;
            active_ = subscription != 0;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        if (bus) {
            if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        // Lets the unsubscription's pending callbacks run here, not after the object is gone.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    GDBusConnection* connect() {
        GError* error = nullptr;
        std::string address = address_;
        if (address.empty()) {
            gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
            if (!system) {
                g_clear_error(&error);
                return nullptr;
            }
            address = system;
            g_free(system);
        }
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus) g_clear_error(&error);  // no bus here (a container, a minimal system): no notices
        return bus;
    }

    const std::string address_;
    const std::function<void()> onResume_;
    GMainContext* const context_;
    GMainLoop* const loop_;
    mutable std::mutex mu_;
    std::condition_variable ready_;
    bool started_ = false;
    bool active_ = false;
    std::thread thread_;
};

// GLib ends the process when it cannot get a descriptor for a main context's wake-up; with
// descriptors running out the watch is left out instead (the periodic pass still runs).
bool descriptorsToSpare() {
    constexpr int kNeeded = 8;  // the context, the connection, GDBus's worker, with margin
    int fds[kNeeded];
    int opened = 0;
    while (opened < kNeeded && (fds[opened] = ::eventfd(0, EFD_CLOEXEC)) >= 0) ++opened;
    for (int i = 0; i < opened; ++i) ::close(fds[i]);
    return opened == kNeeded;
}

std::unique_ptr<ResumeWatch> startWatch(std::string address, std::function<void()> onResume) {
    if (!descriptorsToSpare()) return noResumeWatch();
    return std::make_unique<GDBusResumeWatch>(std::move(address), std::move(onResume));
}

}  // namespace

std::unique_ptr<ResumeWatch> watchSystemResume(std::function<void()> onResume) {
    return startWatch(std::string(), std::move(onResume));
}

std::unique_ptr<ResumeWatch> watchResumeOnBus(const std::string& address, std::function<void()> onResume) {
    if (address.empty()) return noResumeWatch();
    return startWatch(address, std::move(onResume));
}

}  // namespace telvik::platform
