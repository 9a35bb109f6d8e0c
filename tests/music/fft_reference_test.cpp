// The spectrum's transform against FFTW's own output for the same blocks, kept in
// data/fftw_512.txt: the FFTW module (Linux) reproduces it, and so must the kissfft module
// (Windows), within 1e-5 per magnitude. The blocks are made here from integers and sines,
// the same on every system. TELVIK_WRITE_FFT_REFERENCE=1 rewrites the file from the FFTW
// build (then this test reports the rewrite and fails, so it is never left set).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/music/real_fft.hpp"

namespace telvik::app::music {
namespace {

constexpr std::size_t kSize = 512;
constexpr double kTolerance = 1e-5;

// Four blocks: silence, one pure tone on a bin, a chord off the bins, and noise with a DC
// offset (every bin busy).
std::vector<std::vector<double>> referenceBlocks() {
    std::vector<std::vector<double>> blocks(4, std::vector<double>(kSize, 0.0));
    const double pi = std::acos(-1.0);
    std::uint32_t lcg = 12345;
    for (std::size_t j = 0; j < kSize; ++j) {
        const double t = static_cast<double>(j);
        blocks[1][j] = std::sin(2.0 * pi * 16.0 * t / kSize);
        blocks[2][j] = 0.5 * std::sin(2.0 * pi * 37.3 * t / kSize) + 0.25 * std::cos(2.0 * pi * 101.7 * t / kSize) +
                       0.125 * std::sin(2.0 * pi * 200.5 * t / kSize + 0.3);
        lcg = lcg * 1664525u + 1013904223u;
        blocks[3][j] = 0.1 + static_cast<double>(lcg >> 8) / static_cast<double>(1u << 24) - 0.5;
    }
    return blocks;
}

std::string referencePath() { return std::string(TELVIK_SOURCE_DIR) + "/tests/music/data/fftw_512.txt"; }

TEST(FftReference, MagnitudesMatchFftwOnTheSameBlocks) {
    std::string why;
    ASSERT_TRUE(RealFFT::load(why)) << why;
    RealFFT fft(kSize);
    const auto blocks = referenceBlocks();
    std::vector<std::vector<double>> got(blocks.size(), std::vector<double>(kSize / 2));
    for (std::size_t b = 0; b < blocks.size(); ++b) fft.magnitudes(blocks[b].data(), got[b].data());

    if (const char* write = std::getenv("TELVIK_WRITE_FFT_REFERENCE"); write && *write == '1') {
        std::ofstream out(referencePath());
        out.precision(17);
        for (const auto& block : got) {
            for (std::size_t k = 0; k < block.size(); ++k) out << (k ? " " : "") << block[k];
            out << "\n";
        }
        FAIL() << "rewrote " << referencePath();
    }

    std::ifstream in(referencePath());
    ASSERT_TRUE(in) << referencePath();
    std::string line;
    std::size_t b = 0;
    for (; std::getline(in, line) && b < blocks.size(); ++b) {
        std::istringstream values(line);
        std::vector<double> expected;
        for (double v; values >> v;) expected.push_back(v);
        ASSERT_EQ(expected.size(), kSize / 2) << "block " << b;
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR(got[b][k], expected[k], kTolerance) << "block " << b << " bin " << k;
    }
    EXPECT_EQ(b, blocks.size());
    // The pure tone sits on bin 16 with magnitude n/2: the file is a spectrum, not noise.
    EXPECT_NEAR(got[1][16], kSize / 2.0, 1e-9);
}

}  // namespace
}  // namespace telvik::app::music
