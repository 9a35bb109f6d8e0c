// One line of the crash report's stack under construction, in its own fixed buffer: no
// allocation, so a fault handler may build it (stack_trace_*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/stack_trace.hpp"

namespace telvik::platform {

struct TraceLine {
    char text[kMaxTraceLine];
    int used = 0;

    void add(const char* s, std::size_t n) {
        // Room is kept for the newline.
        while (n > 0 && used < kMaxTraceLine - 1) {
            text[used++] = *s++;
            --n;
        }
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void addNumber(std::uintptr_t v, unsigned base) {
        char digits[2 * sizeof v + 1];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v % base];
            v /= base;
        } while (v != 0);
        while (n > 0) add(&digits[--n], 1);
    }
};

}  // namespace telvik::platform
