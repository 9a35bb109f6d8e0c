// SIGTERM sent to the whole process reaches the watcher once per delivery, also while a
// thread that a library started has the signal unblocked and may take it first.
#include "platform/termination.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TerminationSignals, EveryDeliveryReachesTheWatcherWhicheverThreadTakesIt) {
    std::atomic<int> seen{0};
    {
        telvik::platform::TerminationSignals signals;
        signals.watch([&] { ++seen; });

        // A library's thread that unblocks the signals again.
        std::atomic<bool> done{false};
        std::thread unblocked([&] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTERM);
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            while (!done) std::this_thread::sleep_for(100us);
        });

        constexpr int kSent = 200;
        for (int i = 0; i < kSent; ++i) {
            const int before = seen;
            ::kill(::getpid(), SIGTERM);
            // Deliveries of one pending signal may merge; each one sent after the last was
            // seen must be seen in turn.
            for (int wait = 0; wait < 2000 && seen == before; ++wait) std::this_thread::sleep_for(1ms);
            if (seen == before) {
                ADD_FAILURE() << "delivery " << i << " never reached the watcher";
                break;
            }
        }
        done = true;
        unblocked.join();
        if (seen < kSent) {
            // The watcher is stuck, as the program would be: it can neither quit nor be joined.
            std::fflush(stdout);
            ::_exit(1);
        }
        signals.stop();
    }
}
