/*
 * Runs the program's back end inside this process and answers requests from it directly. The
 * constructor picks the device back end and builds the application around it; start must then
 * succeed before the first ask, since it writes the resources, brings the application up and lets
 * the device list settle. Requests go in as if the main window had sent them, and what the
 * application sends to that window comes out as events. The quiet window, tray and shell classes
 * do nothing else but give the application the name and folder it asks for.
 */
#include "ctl/standalone_link.hpp"

#include <chrono>
#include <mutex>

#include "app/application.hpp"
#include "app/asset_pages.hpp"
#include "app/assets.hpp"
#include "app/terminal/terminal_gate.hpp"
#include "demo/demo_mode.hpp"
#include "driver/hid/hidapi_backend.hpp"
#include "driver/manager/manager.hpp"
#include "runtime/task_runner.hpp"

namespace telvik::ctl {

namespace {

// The windows, tray and shell the back end expects, with nobody looking: what the back end
// sends to the main page goes to the command as an event.
class QuietWindow final : public shell::Window {
public:
    QuietWindow(std::string name, std::function<void(const shell::Message&)> sent)
        : name_(std::move(name)), sent_(std::move(sent)) {}
    const std::string& Name() const override { return name_; }
    void Show() override {}
    void Hide() override {}
    void Minimize() override {}
    void Move(int, int) override {}
    void OpenDevTools() override {}
    void CloseDevTools() override {}
    void Send(const shell::Message& m) override {
        // An empty function means that messages to this window are dropped.
        if (sent_) sent_(m);
    }

private:
    std::string name_;
    std::function<void(const shell::Message&)> sent_;
};

class QuietTray final : public shell::Tray {
public:
    void Destroy() override {}
    void DestroyMenu() override {}
    void SetMenu(std::vector<shell::TrayItem>) override {}
    void SetTooltip(const std::string&) override {}
};

class QuietShell final : public shell::Shell {
public:
    explicit QuietShell(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::string Run(const shell::Config&) override { return {}; }
    std::filesystem::path DataFolder() const override { return folder_; }
    shell::WorkArea PrimaryWorkArea() override { return {}; }
    void Notify(const std::string&, const std::string&, const std::string&) override {}
    void Quit() override {}
    void OnTrayClicked(std::function<void()>) override {}
    void OnWindowClosed(std::function<void(shell::Window&)>) override {}
    void OnSecondInstance(std::function<void(const std::vector<std::string>&)>) override {}
    void SecondInstanceStarted(std::vector<std::string>) override {}

private:
    std::filesystem::path folder_;
};

// Absent text and malformed JSON both come out as null, so a caller cannot tell them apart.
nlohmann::ordered_json payloadOf(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    auto j = nlohmann::ordered_json::parse(*text, nullptr, false);
    return j.is_discarded() ? nlohmann::ordered_json(nullptr) : j;
}

class StandaloneLink final : public Link {
public:
    explicit StandaloneLink(const StandaloneOptions& o)
        : folder_(o.dataFolder), demoDevices_(o.backend == nullptr && o.demo), demo_(o.demo) {
        // A back end passed in wins over the demo option. It is not owned here and must outlive
        // the link, while the other two are kept by demoMode_ or hidapi_.
        if (o.backend) backend_ = o.backend;
        else if (o.demo) backend_ = &(demoMode_ = std::make_unique<demo::DemoMode>())->backend();
        else backend_ = (hidapi_ = std::make_unique<driver::hid::HidapiBackend>()).get();
        app::Options appOptions;
        appOptions.silent = true;
        appOptions.demo = o.demo;
        // Quick passes: the command waits for the first ones before it looks at the list.
        driver::manager::ManagerOptions mo;
        // At this interval the three passes start waits for can be over well before its ten-second
        // limit.
        mo.refreshInterval = std::chrono::milliseconds(100);
        mo.watchResume = nullptr;
        // The program's own composition, so the data folder (a receiver's pairing page
        // among it) is used as the program uses it.
        application_ = std::make_unique<app::Application>(folder_, runner_, [](const std::string&) {}, appOptions,
                                                          app::DeviceSetup{*backend_, mo});
        auto sent = [this](const shell::Message& m) {
            // Held while the event function runs, so that function must not call onEvent. In
            // return, a replaced function is no longer running once onEvent returns.
            std::lock_guard lock(eventMu_);
            if (events_) events_(m.name, payloadOf(m.payload));
        };
        // Only the main window's messages become events; those for this one go nowhere.
        dpi_ = std::make_unique<QuietWindow>(std::string(app::kDPIWindow), nullptr);
        main_ = std::make_unique<QuietWindow>(std::string(app::kMainWindow), sent);
        shell_ = std::make_unique<QuietShell>(folder_);
        // What the terminal may ask of a running instance, it may ask here.
        handler_ = app::terminal::terminalHandler(application_->state(), application_->dispatcher());
    }

    ~StandaloneLink() override {
        {
            // Cleared first, so that what the application sends while it stops no longer reaches
            // the command. Taking the lock also waits for an event call still in progress.
            std::lock_guard lock(eventMu_);
            events_ = nullptr;
        }
        // Stopped here and not left to the members' destructors: those run in reverse order, so
        // eventMu_ and the windows would be gone while the application could still send through
        // them.
        application_->stop();
        runner_.shutdown();
    }

    std::string start() {
        shell::Config config = application_->shellConfig([this] {
            // The steps run in this order: write the resources, release the embedded pages, then
            // look at the result. The pages are released even when writing failed, and the seal
            // step runs only after a successful write.
            auto restored = app::restoreResourcesUnsealed(app::AssetTable::embedded(), folder_);
            app::releaseEmbeddedAssetPages();
            if (!restored.error.empty()) return "writing the resources failed: " + restored.error;
            if (restored.seal) return restored.seal();
            return std::string();
        });
        // The resources have to be in place before ready brings the application up; an error from
        // either ends the start with its text.
        if (std::string err = config.restoreAssets(); !err.empty()) return err;
        std::vector<shell::Window*> windows = {dpi_.get(), main_.get()};
        if (std::string err = config.ready(*shell_, windows, tray_); !err.empty()) return err;
        // An interface that does not answer is only reported after a few passes in a row, so
        // the command looks at the list those passes left (after ten seconds at most: then at
        // the list as it stands).
        application_->devices().WaitForPasses(3, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        return {};
    }

    std::optional<Reply> ask(const std::string& name, const std::optional<nlohmann::ordered_json>& payload) override {
        shell::Message m{name, std::nullopt};
        // Without a payload the message carries none, which differs from a null payload, sent as
        // the text "null".
        if (payload) m.payload = payload->dump();
        // A message that gets no reply gives an empty result here, and ask passes that on as
        // absent.
        auto reply = shell::replyFor(m, handler_(*main_, m), [](const std::string&) {});
        if (!reply) return std::nullopt;
        Reply r;
        r.error = reply->name == "error";
        r.payload = payloadOf(reply->payload);
        return r;
    }
    void onEvent(EventFn fn) override {
        std::lock_guard lock(eventMu_);
        events_ = std::move(fn);
    }
    // The back end lives in this process, so there is no connection that could break.
    bool lost() const override { return false; }
    bool demo() const override { return demo_; }
    bool standalone() const override { return true; }

private:
    std::filesystem::path folder_;
    bool demoDevices_;
    bool demo_;
    std::unique_ptr<demo::DemoMode> demoMode_;
    std::unique_ptr<driver::hid::HidapiBackend> hidapi_;
    // Points to the chosen back end without owning it. The owners are declared above application_,
    // so they are destroyed after it.
    driver::hid::HidBackend* backend_ = nullptr;
    // Declared before application_, which holds on to it, so it is destroyed later.
    runtime::TaskRunner runner_;
    std::unique_ptr<app::Application> application_;
    std::unique_ptr<QuietWindow> dpi_, main_;
    std::unique_ptr<QuietShell> shell_;
    QuietTray tray_;
    shell::MessageHandler handler_;
    std::mutex eventMu_;
    EventFn events_;
};

}  // namespace

std::unique_ptr<Link> startStandalone(const StandaloneOptions& options, std::string& error) {
    auto link = std::make_unique<StandaloneLink>(options);
    // On failure the link is destroyed on return, which stops whatever start had already set
    // going.
    if (error = link->start(); !error.empty()) return nullptr;
    return link;
}

}  // namespace telvik::ctl
