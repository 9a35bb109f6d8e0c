// The spectrum's module (telvik-fft.so): the transform library is loaded with it when the
// music lighting first starts, not by every idle program.
#pragma once

#include <cstddef>

#include "platform/module_file.hpp"

namespace telvik::app::music {

// One planned transform of a fixed size (RealFFT::magnitudes).
class RealFFTEngine {
public:
    virtual ~RealFFTEngine() = default;
    virtual void magnitudes(const double* in, double* mag) = 0;
};

inline constexpr const char* kFftModuleName = TELVIK_MODULE_FILE("telvik-fft");
inline constexpr const char* kFftModuleEntry = "telvik_real_fft_new";
// A transform of n ≥ 2 values; null when memory for it runs out.
using FftModuleEntry = RealFFTEngine* (*)(std::size_t n);

}  // namespace telvik::app::music
