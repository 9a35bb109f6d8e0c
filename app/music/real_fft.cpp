/*
 * Wraps an engine made by the loaded module's entry function: load only checks that the entry can
 * be found, while the constructor finds it again and takes ownership of the engine it returns.
 */
#include "app/music/real_fft.hpp"

#include <new>
#include <stdexcept>

#include "app/music/real_fft_module.hpp"
#include "platform/module_loader.hpp"

namespace telvik::app::music {
namespace {
FftModuleEntry entry(std::string& why) {
    return platform::loadModule<FftModuleEntry>(kFftModuleName, kFftModuleEntry, why);
}
}  // namespace

bool RealFFT::load(std::string& why) { return entry(why) != nullptr; }

RealFFT::RealFFT(std::size_t n) : n_(n) {
    std::string why;
    auto make = entry(why);
    if (!make) throw std::runtime_error("the spectrum is not available: " + why);
    engine_.reset(make(n));
    if (!engine_) throw std::bad_alloc();
}

// Defined here because deleting the engine needs its complete type, which the header only
// declares.
RealFFT::~RealFFT() = default;

void RealFFT::magnitudes(const double* in, double* mag) { engine_->magnitudes(in, mag); }

}  // namespace telvik::app::music
