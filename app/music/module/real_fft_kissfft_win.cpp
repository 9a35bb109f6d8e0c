// The transform with kissfft (double precision): planned once for a size, then run on every
// block without allocating. An even size uses kissfft's real transform; an odd one, which
// that transform does not take, the complex transform of the same values.
#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "app/music/real_fft_module.hpp"

namespace telvik::app::music {
namespace {

class KissEngine final : public RealFFTEngine {
public:
    explicit KissEngine(std::size_t n) : n_(n) {}

    ~KissEngine() override {
        std::free(real_);
        std::free(complex_);
    }

    bool plan() {
        try {
            if (n_ % 2 == 0) {
                real_ = kiss_fftr_alloc(static_cast<int>(n_), 0, nullptr, nullptr);
                in_.resize(n_);
                out_.resize(n_ / 2 + 1);
                return real_ != nullptr;
            }
            complex_ = kiss_fft_alloc(static_cast<int>(n_), 0, nullptr, nullptr);
            cin_.resize(n_);
            out_.resize(n_);
            return complex_ != nullptr;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    void magnitudes(const double* in, double* mag) override {
        if (real_) {
            for (std::size_t j = 0; j < n_; ++j) in_[j] = in[j];
            kiss_fftr(real_, in_.data(), out_.data());
        } else {
            for (std::size_t j = 0; j < n_; ++j) cin_[j] = kiss_fft_cpx{in[j], 0.0};
            kiss_fft(complex_, cin_.data(), out_.data());
        }
        for (std::size_t k = 0; k < n_ / 2; ++k) mag[k] = std::sqrt(out_[k].r * out_[k].r + out_[k].i * out_[k].i);
    }

private:
    const std::size_t n_;
    kiss_fftr_cfg real_ = nullptr;
    kiss_fft_cfg complex_ = nullptr;
    std::vector<kiss_fft_scalar> in_;
    std::vector<kiss_fft_cpx> cin_;
    std::vector<kiss_fft_cpx> out_;
};

static_assert(std::is_same_v<kiss_fft_scalar, double>, "the spectrum is computed in double precision");

}  // namespace
}  // namespace telvik::app::music

extern "C" __declspec(dllexport) telvik::app::music::RealFFTEngine* telvik_real_fft_new(std::size_t n) {
    auto* engine = new (std::nothrow) telvik::app::music::KissEngine(n);
    if (engine && !engine->plan()) {
        delete engine;
        engine = nullptr;
    }
    return engine;
}

// The loader's type and this definition must agree.
static_assert(std::is_same_v<telvik::app::music::FftModuleEntry, decltype(&telvik_real_fft_new)>);
