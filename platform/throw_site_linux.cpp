// Where the calling thread last threw: every thrown error passes through the C++ runtime's
// __cxa_throw, which the program's own definition wraps to take the stack (return
// addresses only: no names, no allocation) before the error is raised by the runtime's.
// A fault handler that caught the error reports that stack, the one it was raised on.
#include <dlfcn.h>
#include <unwind.h>

#include <atomic>
#include <typeinfo>

#include "platform/stack_trace.hpp"

namespace telvik::platform {

namespace {

struct ThrowSite {
    std::uintptr_t pcs[kMaxThrowFrames];
    int count = 0;
};
thread_local ThrowSite tSite;

struct Walk {
    ThrowSite* site;
    int skip;
};

_Unwind_Reason_Code onUnwindFrame(_Unwind_Context* context, void* data) {
    auto& w = *static_cast<Walk*>(data);
    if (w.skip > 0) {
        --w.skip;
        return _URC_NO_REASON;
    }
    if (w.site->count >= kMaxThrowFrames) return _URC_END_OF_STACK;
    const std::uintptr_t pc = _Unwind_GetIP(context);
    if (pc == 0) return _URC_END_OF_STACK;
    w.site->pcs[w.site->count++] = pc;
    return _URC_NO_REASON;
}

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

CxaThrow runtimeThrow() {
    static std::atomic<CxaThrow> next{nullptr};
    CxaThrow f = next.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<CxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
        next.store(f, std::memory_order_release);
    }
    return f;
}

}  // namespace

int lastThrowSite(const std::uintptr_t*& pcs) {
    pcs = tSite.pcs;
    return tSite.count;
}

}  // namespace telvik::platform

extern "C" [[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*)) {
    using namespace telvik::platform;
    tSite.count = 0;
    Walk w{&tSite, 1};  // this wrapper's own frame is left out
    _Unwind_Backtrace(onUnwindFrame, &w);
    CxaThrow next = runtimeThrow();
    if (!next) __builtin_trap();
    next(thrown, type, destroy);
    __builtin_unreachable();
}
