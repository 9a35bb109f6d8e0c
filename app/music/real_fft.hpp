// An unnormalised forward transform of real input, planned once for a fixed size and then
// run on every block without allocating. The transform library comes with its module
// (real_fft_module.hpp), loaded by the first use.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace telvik::app::music {

class RealFFTEngine;

class RealFFT {
public:
    // Loads the transform's module; false, with `why` for the log, when it cannot be. Once it
    // has succeeded, making a RealFFT fails only when memory runs out.
    static bool load(std::string& why);

    // n ≥ 2. Throws std::runtime_error when the module cannot be loaded, std::bad_alloc when
    // memory runs out.
    explicit RealFFT(std::size_t n);
    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    std::size_t size() const { return n_; }
    // mag[k] = |X[k]| for k < n/2, where X[k] = sum over j of in[j]·e^(−2πi·kj/n).
    // in has n values, mag room for n/2.
    void magnitudes(const double* in, double* mag);

private:
    std::size_t n_;
    std::unique_ptr<RealFFTEngine> engine_;
};

}  // namespace telvik::app::music
