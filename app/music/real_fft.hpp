// An unnormalised forward transform of real input (FFTW), planned once for a fixed size and
// then run on every block without allocating.
#pragma once

#include <cstddef>

namespace telvik::app::music {

class RealFFT {
public:
    // n ≥ 2. Planning is serialised process-wide: FFTW's planner is not thread-safe.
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
    double* in_;
    void* out_;   // fftw_complex[n/2 + 1]
    void* plan_;  // fftw_plan
};

}  // namespace telvik::app::music
