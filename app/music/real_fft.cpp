#include "app/music/real_fft.hpp"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace telvik::app::music {
namespace {
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

RealFFT::RealFFT(std::size_t n) : n_(n) {
    std::lock_guard lock(plannerMutex());
    in_ = fftw_alloc_real(n);
    auto* out = fftw_alloc_complex(n / 2 + 1);
    out_ = out;
    // ESTIMATE plans without running trial transforms, so making one costs microseconds.
    plan_ = (in_ && out) ? fftw_plan_dft_r2c_1d(static_cast<int>(n), in_, out, FFTW_ESTIMATE) : nullptr;
    if (plan_ == nullptr) {
        fftw_free(in_);
        fftw_free(out);
        throw std::bad_alloc();
    }
}

RealFFT::~RealFFT() {
    std::lock_guard lock(plannerMutex());
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(in_);
    fftw_free(out_);
}

void RealFFT::magnitudes(const double* in, double* mag) {
    std::memcpy(in_, in, n_ * sizeof(double));
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* out = static_cast<const fftw_complex*>(out_);
    // Plain sqrt, not hypot: the inputs are finite floats, far from overflowing a square, and
    // hypot's care costs more than the transform.
    for (std::size_t k = 0; k < n_ / 2; ++k) mag[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
}

}  // namespace telvik::app::music
