/*
 * Decides who carries out a command's requests: a running instance or a back end started in this
 * process. LazyLink puts the choice off until a request needs it, then open tries the instance's
 * channel first and the instance lock second, in a loop, because another program may be starting
 * or ending meanwhile. With the lock won, OwnedLink ties it to the back end's life. Failures leave
 * through failed, which ends the command.
 */
#include "ctl/owner.hpp"

#include <chrono>
#include <thread>

#include "app/version.hpp"
#include "ctl/commands/commands.hpp"
#include "ctl/instance_link.hpp"
#include "ctl/standalone_link.hpp"
#include "platform/data_folder.hpp"
#include "platform/single_instance.hpp"
#include "shell/terminal_channel.hpp"

namespace telvik::ctl {

namespace {

// A path as UTF-8 text, on Windows too.
std::string pathText(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The back end run here, with the instance lock held until it has stopped.
class OwnedLink final : public Link {
public:
    OwnedLink(std::unique_ptr<platform::SingleInstance> lock, std::unique_ptr<Link> inner)
        : lock_(std::move(lock)), inner_(std::move(inner)) {}
    ~OwnedLink() override {
        // The back end goes first: with the lock released earlier, another program could open the
        // same devices while this one is still stopping.
        inner_.reset();
        lock_.reset();
    }
    std::optional<Reply> ask(const std::string& n, const std::optional<nlohmann::ordered_json>& p) override { return inner_->ask(n, p); }
    void onEvent(EventFn fn) override { inner_->onEvent(std::move(fn)); }
    bool lost() const override { return inner_->lost(); }
    bool demo() const override { return inner_->demo(); }
    bool standalone() const override { return inner_->standalone(); }

private:
    std::unique_ptr<platform::SingleInstance> lock_;
    std::unique_ptr<Link> inner_;
};

std::unique_ptr<Link> open(const OwnerOptions& o, const Texts& tr) {
    // The same folder goes into the instance name, the channel address and the back end, so they
    // all concern one data folder.
    std::optional<std::filesystem::path> folder = o.dataFolder ? o.dataFolder : platform::dataFolder();
    if (!folder) failed("no data folder: set HOME (or APPDATA)");
    std::string error;
    auto runtime = platform::runtimeFolder(app::AppName, error);
    // Without the lock nothing stops a TELVIK from opening the same devices meanwhile.
    if (!runtime) failed(error);
    const std::string name = platform::instanceName(app::AppName, *folder);
    const std::filesystem::path socket = shell::TerminalChannel::address(*runtime, *folder, name);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Dropped on purpose: a failed connection only means that the lock is tried next.
        std::string why;
        if (auto link = connectInstance(socket, why)) {
            // Refused only in this direction: a command without the demo option accepts an
            // instance that runs the demo.
            if (o.demo && !link->demo()) failed(tr("ctl_demo_real"));
            return link;
        }
        auto acquired = platform::SingleInstance::acquire(*runtime, name, {"telvikctl"});
        if (acquired.primary) {
            // Done before the back end starts, so that a program trying for the lock meanwhile is
            // told "busy".
            acquired.primary->refuseHandOvers();
            std::string err;
            auto inner = startStandalone({*folder, o.demo, nullptr}, err);
            if (!inner) failed(err);
            return std::make_unique<OwnedLink>(std::move(acquired.primary), std::move(inner));
        }
        if (acquired.busy) failed(tr("ctl_busy"));
        if (!acquired.handedOver) failed(acquired.error);
        // TELVIK holds the lock but its terminal channel is not open yet: it is starting.
        if (std::chrono::steady_clock::now() > until) failed(tr("ctl_instance_silent", {pathText(socket)}));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

class LazyLink final : public Link {
public:
    LazyLink(OwnerOptions o, const Texts& tr) : options_(std::move(o)), tr_(tr) {}
    std::optional<Reply> ask(const std::string& n, const std::optional<nlohmann::ordered_json>& p) override { return get().ask(n, p); }
    void onEvent(EventFn fn) override { get().onEvent(std::move(fn)); }
    bool lost() const override { return inner_ && inner_->lost(); }
    // Before connecting, this answers with what was asked for; afterwards with what the link
    // really is.
    bool demo() const override { return inner_ ? inner_->demo() : options_.demo; }
    // Whether an instance runs is unknown until the link is open, so even this const query
    // connects, and may fail like ask.
    bool standalone() const override { return const_cast<LazyLink*>(this)->get().standalone(); }

private:
    Link& get() {
        if (!inner_) inner_ = open(options_, tr_);
        return *inner_;
    }
    OwnerOptions options_;
    // Only a reference: the texts must outlive the link.
    const Texts& tr_;
    std::unique_ptr<Link> inner_;
};

}  // namespace

std::unique_ptr<Link> lazyLink(OwnerOptions options, const Texts& texts) {
    return std::make_unique<LazyLink>(std::move(options), texts);
}

}  // namespace telvik::ctl
