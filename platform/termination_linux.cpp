#include "platform/termination.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace telvik::platform {

namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

// A thread that a library started before the signals were blocked (a web engine starts
// some while it loads) still has them unblocked: a handler turns such a delivery into the
// same wake-up instead of the default action, which would end the program at once.
int gSignalWakeFd = -1;

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    if (gSignalWakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(gSignalWakeFd, &one, sizeof one);
    }
    errno = saved;
}

void blockTerminationSignals() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals() {
    blockTerminationSignals();
    const sigset_t set = terminationSet();
    // Not blocking: a delivery that poll announced may be taken by a thread that has the
    // signals unblocked (the handler's way) before the read, which then finds nothing.
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    handledFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gSignalWakeFd = handledFd_;
    struct sigaction sa{};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void TerminationSignals::watch(std::function<void()> fn) {
    if (thread_.joinable() || signalFd_ < 0 || wakeFd_ < 0) return;
    thread_ = std::thread([this, fn = std::move(fn)] {
        for (;;) {
            pollfd fds[3] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {handledFd_, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (fds[2].revents) {
                std::uint64_t count = 0;
                if (::read(handledFd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) fn();
            }
            signalfd_siginfo info;
            if (fds[0].revents && ::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) fn();
        }
    });
}

void TerminationSignals::stop() {
    if (wakeFd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
}

TerminationSignals::~TerminationSignals() {
    stop();
    if (signalFd_ >= 0) ::close(signalFd_);
    // The handler stays installed; it finds no descriptor and does nothing.
    gSignalWakeFd = -1;
    if (handledFd_ >= 0) ::close(handledFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

}  // namespace telvik::platform
