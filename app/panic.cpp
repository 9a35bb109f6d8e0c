// The part of the fault handler both systems share (panic_linux.cpp, panic_win.cpp).
#include "app/panic.hpp"

#include <exception>

namespace telvik::app {

std::string terminateReason() {
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            return std::string("panic: ") + e.what();
        } catch (...) {
            return "panic: unknown exception";
        }
    }
    return "panic: terminate called";
}

}  // namespace telvik::app
