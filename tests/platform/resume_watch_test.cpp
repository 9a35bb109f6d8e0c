// The resume watch against a private message bus, on which the test plays the login manager
// (and an impostor that is not it).
#include "platform/resume_watch.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace telvik::platform {
namespace {

// A dbus-daemon of the test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The daemon prints its address once it listens.
        char c;
        while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
        ::close(out[0]);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// A client of the bus that can take a name and send PrepareForSleep.
class BusClient {
public:
    explicit BusClient(const std::string& address) {
        conn_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~BusClient() {
        if (conn_) g_object_unref(conn_);
    }
    bool ok() const { return conn_ != nullptr; }

    bool own(const char* name) {
        GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!r) return false;
        guint32 result = 0;
        g_variant_get(r, "(u)", &result);
        g_variant_unref(r);
        return result == 1;  // primary owner
    }

    // Sends the signal (to every client, or to `to` alone), then a round trip through the bus:
    // once it returns, the bus has passed the signal on, so later signals of other clients
    // reach the watch after it.
    void prepareForSleep(bool sleeping, const char* to = nullptr) {
        g_dbus_connection_emit_signal(conn_, to, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      "PrepareForSleep", g_variant_new("(b)", sleeping), nullptr);
        GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (r) g_variant_unref(r);
    }

    // A round trip to the client `to`, which answers once it has read what came before.
    bool ping(const char* to) {
        GVariant* r = g_dbus_connection_call_sync(conn_, to, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (r) g_variant_unref(r);
        return r != nullptr;
    }

    const char* uniqueName() const { return g_dbus_connection_get_unique_name(conn_); }

    // The unique names of the bus's clients.
    std::vector<std::string> clients() {
        std::vector<std::string> names;
        GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!r) return names;
        GVariantIter* it = nullptr;
        const gchar* name = nullptr;
        g_variant_get(r, "(as)", &it);
        while (g_variant_iter_next(it, "&s", &name))
            if (name[0] == ':') names.emplace_back(name);
        g_variant_iter_free(it);
        g_variant_unref(r);
        return names;
    }

private:
    GDBusConnection* conn_ = nullptr;
};

struct Counter {
    std::mutex mu;
    std::condition_variable changed;
    int resumes = 0;
    void hit() {
        std::lock_guard lock(mu);
        ++resumes;
        changed.notify_all();
    }
    bool waitAtLeast(int n) {
        std::unique_lock lock(mu);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return resumes >= n; });
    }
    int now() {
        std::lock_guard lock(mu);
        return resumes;
    }
};

TEST(ResumeWatch, OnlyTheLoginManagersWakeUpCounts) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    Counter counter;
    auto watch = watchResumeOnBus(bus.address(), [&] { counter.hit(); });
    ASSERT_TRUE(watch->active());

    BusClient impostor(bus.address()), login(bus.address());
    ASSERT_TRUE(impostor.ok() && login.ok());
    ASSERT_TRUE(login.own("org.freedesktop.login1"));

    impostor.prepareForSleep(false);  // not the login manager: ignored
    login.prepareForSleep(true);      // going to sleep: nothing to do yet
    login.prepareForSleep(false);     // resumed
    ASSERT_TRUE(counter.waitAtLeast(1));
    EXPECT_EQ(counter.now(), 1);

    login.prepareForSleep(false);
    ASSERT_TRUE(counter.waitAtLeast(2));
    watch.reset();
    login.prepareForSleep(false);  // after the watch is gone nothing calls back
    EXPECT_EQ(counter.now(), 2);
}

// A signal sent to the watch's connection alone reaches it whatever its subscription asks of
// the bus; the watch itself must tell the impostor from the login manager.
TEST(ResumeWatch, ASignalAddressedToTheWatchCountsOnlyFromTheLoginManager) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    BusClient impostor(bus.address()), login(bus.address());
    ASSERT_TRUE(impostor.ok() && login.ok());
    ASSERT_TRUE(login.own("org.freedesktop.login1"));
    Counter counter;
    auto watch = watchResumeOnBus(bus.address(), [&] { counter.hit(); });
    ASSERT_TRUE(watch->active());
    std::string watcher;
    for (const std::string& name : impostor.clients())
        if (name != impostor.uniqueName() && name != login.uniqueName()) watcher = name;
    ASSERT_FALSE(watcher.empty());

    // The watch answers a ping after the messages that came before it: then it has handled them.
    impostor.prepareForSleep(false, watcher.c_str());
    ASSERT_TRUE(impostor.ping(watcher.c_str()));
    EXPECT_EQ(counter.now(), 0) << "the impostor's signal counted";
    login.prepareForSleep(false, watcher.c_str());
    ASSERT_TRUE(counter.waitAtLeast(1));
    ASSERT_TRUE(login.ping(watcher.c_str()));
    EXPECT_EQ(counter.now(), 1);
}

TEST(ResumeWatch, WithoutABusTheWatchIsInactive) {
    int calls = 0;
    auto watch = watchResumeOnBus("unix:path=/nonexistent/telvik-test-bus", [&] { ++calls; });
    EXPECT_FALSE(watch->active());
    EXPECT_FALSE(noResumeWatch()->active());
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace telvik::platform
