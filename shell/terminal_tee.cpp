// The window that hands what is sent to the main page to the terminal's clients too.
#include "shell/terminal_channel.hpp"

namespace telvik::shell {

namespace {

class TeeWindow final : public Window {
public:
    TeeWindow(Window& inner, std::function<void(const Message&)> also) : inner_(inner), also_(std::move(also)) {}
    const std::string& Name() const override { return inner_.Name(); }
    void Show() override { inner_.Show(); }
    void Hide() override { inner_.Hide(); }
    void Minimize() override { inner_.Minimize(); }
    void Move(int x, int y) override { inner_.Move(x, y); }
    void OpenDevTools() override { inner_.OpenDevTools(); }
    void CloseDevTools() override { inner_.CloseDevTools(); }
    void Send(const Message& message) override {
        inner_.Send(message);
        if (also_) also_(message);
    }

private:
    Window& inner_;
    std::function<void(const Message&)> also_;
};

}  // namespace

std::unique_ptr<Window> TerminalChannel::tee(Window& inner, std::function<void(const Message&)> also) {
    return std::make_unique<TeeWindow>(inner, std::move(also));
}

}  // namespace telvik::shell
