// Where the calling thread last threw: not taken on this system yet, so a fault handler
// reports only the stack it runs on.
#include "platform/stack_trace.hpp"

namespace telvik::platform {

int lastThrowSite(const std::uintptr_t*& pcs) {
    pcs = nullptr;
    return 0;
}

}  // namespace telvik::platform
