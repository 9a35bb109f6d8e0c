// Where the calling thread last threw: every thrown error passes through the C++ runtime's
// __cxa_throw, which the linker sends through the wrapper below instead (--wrap, set in
// platform/CMakeLists.txt: the runtime is linked in statically, so there is no next library
// to forward to at run time). The wrapper takes the stack (return addresses only: no names)
// before the runtime's own raises the error. A fault handler that caught the error reports
// that stack, the one it was raised on.
#include <windows.h>

#include <atomic>
#include <typeinfo>

#include "platform/stack_trace.hpp"

namespace telvik::platform {

namespace {

struct ThrowSite {
    std::uintptr_t pcs[kMaxThrowFrames];
    int count;
};

// Each thread's record is made at its first throw and freed as the thread ends, in a
// fiber-local slot: MinGW's thread_local is emulated, and its first use would allocate
// inside the fault handler.
std::atomic<DWORD> gSlot{FLS_OUT_OF_INDEXES};

void NTAPI freeSite(void* site) {
    if (site) ::HeapFree(::GetProcessHeap(), 0, site);
}

DWORD slot() {
    DWORD s = gSlot.load(std::memory_order_acquire);
    if (s != FLS_OUT_OF_INDEXES) return s;
    static const DWORD made = ::FlsAlloc(freeSite);
    gSlot.store(made, std::memory_order_release);
    return made;
}

// A thread that threw before has its record; the fault handler asks only for that one.
ThrowSite* currentSite() {
    const DWORD s = gSlot.load(std::memory_order_acquire);
    return s == FLS_OUT_OF_INDEXES ? nullptr : static_cast<ThrowSite*>(::FlsGetValue(s));
}

}  // namespace

int lastThrowSite(const std::uintptr_t*& pcs) {
    ThrowSite* site = currentSite();
    if (!site) {
        pcs = nullptr;
        return 0;
    }
    pcs = site->pcs;
    return site->count;
}

}  // namespace telvik::platform

extern "C" [[noreturn]] void __real___cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*)) {
    using namespace telvik::platform;
    const DWORD s = slot();
    if (s != FLS_OUT_OF_INDEXES) {
        auto* site = static_cast<ThrowSite*>(::FlsGetValue(s));
        if (!site) {
            site = static_cast<ThrowSite*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(ThrowSite)));
            if (site && !::FlsSetValue(s, site)) {
                ::HeapFree(::GetProcessHeap(), 0, site);
                site = nullptr;
            }
        }
        if (site) {
            // 1: this wrapper's own frame is left out.
            site->count = ::RtlCaptureStackBackTrace(1, kMaxThrowFrames, reinterpret_cast<void**>(site->pcs), nullptr);
        }
    }
    __real___cxa_throw(thrown, type, destroy);
}
