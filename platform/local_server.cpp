#include "platform/local_server.hpp"

#include <algorithm>

namespace telvik::platform {

std::string LocalServer::start(Options options) {
    if (listener_) return "already listening";
    std::string error;
    listener_ = LocalListener::open(options.path, options.tag, error);
    if (!listener_) return error;
    options_ = std::move(options);
    workers_ = std::make_unique<BoundedWorkers>(options_.maxConnections);
    acceptor_ = std::thread([this] { acceptLoop(); });
    return {};
}

void LocalServer::acceptLoop() {
    for (;;) {
        // While every worker is busy, further connections wait in the socket's backlog.
        if (options_.whenFull == WhenFull::Wait && !workers_->waitForRoom()) return;
        std::shared_ptr<LocalConnection> c = listener_->accept();
        if (!c) return;
        {
            std::lock_guard lock(mu_);
            if (stopping_) return;
            live_.push_back(c.get());
        }
        // The worker's copy closes the connection when the worker ends. Refused (at the
        // limit, or no thread to be had): closed unanswered, and the server goes on.
        const bool started = workers_->start([this, c] {
            if (c->admit()) options_.serve(*c);
            forget(c.get());
        });
        if (!started) forget(c.get());
    }
}

void LocalServer::forget(LocalConnection* connection) {
    std::lock_guard lock(mu_);
    std::erase(live_, connection);
}

void LocalServer::stop() {
    if (!listener_) return;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    listener_->wake();
    workers_->close();
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mu_);
        for (LocalConnection* c : live_) c->shutdown();
    }
    workers_->joinAll();
    listener_.reset();
    workers_.reset();
    std::lock_guard lock(mu_);
    live_.clear();
    stopping_ = false;
}

}  // namespace telvik::platform
