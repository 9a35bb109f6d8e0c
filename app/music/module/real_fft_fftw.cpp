// The transform with FFTW: planned once for a size, then run on every block without
// allocating.
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "app/music/real_fft_module.hpp"

namespace telvik::app::music {
namespace {

// FFTW's planner is not thread-safe.
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

class FftwEngine final : public RealFFTEngine {
public:
    FftwEngine(std::size_t n, double* in, fftw_complex* out, fftw_plan plan) : n_(n), in_(in), out_(out), plan_(plan) {}

    ~FftwEngine() override {
        std::lock_guard lock(plannerMutex());
        fftw_destroy_plan(plan_);
        fftw_free(in_);
        fftw_free(out_);
    }

    void magnitudes(const double* in, double* mag) override {
        std::memcpy(in_, in, n_ * sizeof(double));
        fftw_execute(plan_);
        // Plain sqrt, not hypot: the inputs are finite floats, far from overflowing a square,
        // and hypot's care costs more than the transform.
        for (std::size_t k = 0; k < n_ / 2; ++k) mag[k] = std::sqrt(out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1]);
    }

    static FftwEngine* make(std::size_t n) {
        std::lock_guard lock(plannerMutex());
        double* in = fftw_alloc_real(n);
        fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
        // ESTIMATE plans without running trial transforms, so making one costs microseconds.
        fftw_plan plan = (in && out) ? fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE) : nullptr;
        FftwEngine* engine = plan ? new (std::nothrow) FftwEngine(n, in, out, plan) : nullptr;
        if (engine == nullptr) {
            if (plan) fftw_destroy_plan(plan);
            fftw_free(in);
            fftw_free(out);
        }
        return engine;
    }

private:
    const std::size_t n_;
    double* const in_;
    fftw_complex* const out_;
    const fftw_plan plan_;
};

}  // namespace
}  // namespace telvik::app::music

extern "C" __attribute__((visibility("default"))) telvik::app::music::RealFFTEngine* telvik_real_fft_new(std::size_t n) {
    return telvik::app::music::FftwEngine::make(n);
}

// The loader's type and this definition must agree.
static_assert(std::is_same_v<telvik::app::music::FftModuleEntry, decltype(&telvik_real_fft_new)>);
