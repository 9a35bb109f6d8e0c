// The analysis steps and a session fed from a buffer: window, ramp, blend, the in-place
// moving average, the spectrum of silence and of a pure tone, and the effect settings.
#include "app/music/spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/music/music_le.hpp"
#include "music/music_fixture.hpp"
#include "platform/audio_capture_buffer.hpp"

namespace telvik::app::music {
namespace {

using namespace testing;

TEST(Spectrum, WindowAndRampEnds) {
    const auto w = blackmanWindow(512);
    ASSERT_EQ(w.size(), 512u);
    EXPECT_NEAR(w.front(), 0.0, 1e-12);  // 0.42 − 0.5 + 0.08
    EXPECT_NEAR(w.back(), 0.0, 1e-12);
    // The middle of an even window lies between two samples: i = 255.5 would give 1.
    EXPECT_NEAR(w[255], 0.42 - 0.5 * std::cos(2 * std::numbers::pi * 255 / 511) + 0.08 * std::cos(4 * std::numbers::pi * 255 / 511), 1e-12);
    EXPECT_GT(w[255], 0.99);
    const auto r = nrmlWindow(256, 0.04, 0.5);
    ASSERT_EQ(r.size(), 256u);
    EXPECT_DOUBLE_EQ(r.front(), 0.04);
    // The ramp divides by the length, not by the length less one, so the last value is about 0.538
    // and 0.54 is not reached.
    EXPECT_DOUBLE_EQ(r.back(), 0.04 + 0.5 * 255.0 / 256.0);
}

TEST(Spectrum, ApplyWindowNeedsEqualLengths) {
    std::vector<double> d = {1, 2, 3};
    // Two factors for three values: the data is left whole rather than multiplied in part.
    applyWindow(d, {2, 2});
    EXPECT_EQ(d, (std::vector<double>{1, 2, 3}));
    applyWindow(d, {2, 0, -1});
    EXPECT_EQ(d, (std::vector<double>{2, 0, -3}));
}

TEST(Spectrum, DecayBlendsSixteenPercentOfThePrevious) {
    std::vector<double> fresh = {10, 0, 4};
    // Each bin becomes 0.84 × new + 0.16 × previous: 10 over 0 gives 8.4, 0 over 25 gives 4, and
    // an unchanged 4 stays 4.
    processDecay(fresh, {0, 25, 4}, 16);
    EXPECT_DOUBLE_EQ(fresh[0], 0.84 * 10);  // was 0, now M
    EXPECT_DOUBLE_EQ(fresh[1], 0.16 * 25);  // was P, now 0
    EXPECT_DOUBLE_EQ(fresh[2], 4);
    std::vector<double> other = {10, 0};
    // Spectra of different lengths are not blended; the new one stays as it is.
    processDecay(other, {0, 25, 4}, 16);
    EXPECT_EQ(other, (std::vector<double>{10, 0}));
}

TEST(Spectrum, AverageLeavesOtherLengthsAlone) {
    for (std::size_t n : {0u, 255u, 257u, 512u}) {
        std::vector<double> d(n, 1.0);
        // The spike makes smoothing visible, since a flat spectrum would average to itself. The
        // check on n keeps the empty vector from being indexed.
        if (n) d[n / 2] = 9;
        const auto before = d;
        processAverage(d, 1, 4);
        EXPECT_EQ(d, before) << n;
    }
    std::vector<double> d(256, 1.0);
    const auto before = d;
    processAverage(d, 2, 4);  // only mode 1 smooths
    EXPECT_EQ(d, before);
}

TEST(Spectrum, AverageWorksInPlaceInOrder) {
    // An impulse of 9 at bin 10: each middle bin reads the neighbours already updated, so
    // the values grow by tenfold ninths towards the impulse (a copy-based pass would give
    // 1, 1, 1, 1, 10).
    std::vector<double> d(256, 0.0);
    d[10] = 9;
    processAverage(d, 1, 4);
    EXPECT_DOUBLE_EQ(d[5], 0);
    // Bin 6 is the first middle bin whose nine-bin reach, 2 to 10, includes the impulse: 9 / 9.
    EXPECT_DOUBLE_EQ(d[6], 1);
    // Bins 3 to 11 now hold the new 1 as well as the 9, hence 10 / 9.
    EXPECT_DOUBLE_EQ(d[7], 10.0 / 9);
    EXPECT_DOUBLE_EQ(d[8], 100.0 / 81);
    EXPECT_DOUBLE_EQ(d[9], 1000.0 / 729);
    // The mean of bins 6 to 14, with the four values just written, is about 1.524, and the bin's
    // own 9 comes on top.
    EXPECT_DOUBLE_EQ(d[10], 10000.0 / 6561 + 9);

    // Edge bins are plain means, also of values this pass already wrote.
    std::vector<double> e(256, 0.0);
    e[0] = 5;
    e[255] = 10;
    processAverage(e, 1, 4);
    EXPECT_DOUBLE_EQ(e[0], 1);           // 5 / 5
    EXPECT_DOUBLE_EQ(e[1], 1.0 / 6);     // (1 + 0 …) / 6
    EXPECT_DOUBLE_EQ(e[2], 1.0 / 6);     // (1 + 1/6) / 7
    EXPECT_DOUBLE_EQ(e[3], 1.0 / 6);     // (1 + 1/6 + 1/6) / 8
    // Bin 255 is worked out while 251 to 254 are still 0, so the edges come before the middle bins
    // and the right edge runs inwards.
    EXPECT_DOUBLE_EQ(e[255], 2);         // 10 / 5
    // Bins 250 to 255 hold only the new 2 at the end, not the old 10.
    EXPECT_DOUBLE_EQ(e[254], 2.0 / 6);
}

// A session with a 6 × 18 map whose blocks the test hands over itself.
struct FedSession {
    // Borrowed: the session owns the capture. It is null until the factory has run, so tests call
    // Start before using it.
    platform::BufferCapture* capture = nullptr;
    std::unique_ptr<MusicLE> session;
    FedSession(std::vector<float> samples = {}, platform::CaptureError failure = {}) {
        // The factory holds this, so a FedSession must not be moved while its session can still
        // create a capture. The samples are copied into each capture, so a restart has them again.
        session = NewMusicLE(fullMap(6, 18), [this, samples = std::move(samples), failure] {
            auto c = std::make_unique<platform::BufferCapture>(samples, failure);
            capture = c.get();
            return c;
        });
    }
};

std::size_t peakBin(const std::vector<double>& s) {
    return static_cast<std::size_t>(std::max_element(s.begin(), s.end()) - s.begin());
}

TEST(MusicLE, SilenceGivesAZeroSpectrum) {
    FedSession f(std::vector<float>(2 * 512, 0.0f));
    ASSERT_EQ(f.session->Start(), "");
    EXPECT_EQ(f.session->GetLEData(), nullptr);  // no frame before the first block
    ASSERT_TRUE(f.capture->pump());
    // The second block also runs the blend with a previous spectrum, which must keep the zeros
    // exact.
    ASSERT_TRUE(f.capture->pump());
    const auto s = f.session->spectrum();
    ASSERT_EQ(s.size(), 256u);
    for (double v : s) EXPECT_EQ(v, 0.0);
    ASSERT_NE(f.session->GetLEData(), nullptr);
}

TEST(MusicLE, ThousandHertzPeaksInBinForty) {
    // 512 samples at 12800 Hz give bins 25 Hz wide, so 1000 Hz falls on bin 40. Three blocks show
    // that blending and averaging do not shift the peak.
    FedSession f(tone(1000, 3 * 512));
    ASSERT_EQ(f.session->Start(), "");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.capture->pump());
        EXPECT_EQ(peakBin(f.session->spectrum()), 40u) << "block " << i;
    }
}

TEST(MusicLE, ShortBlockGivesAShortSpectrumAndStillAFrame) {
    FedSession f;
    f.session->SetMusicLE({101, 0, 0, 0, 0, 100, 8});
    ASSERT_EQ(f.session->Start(), "");
    // deliver() hands over a block of a chosen length, where pump() takes the next one from the
    // buffer.
    ASSERT_TRUE(f.capture->deliver(tone(1000, 20)));  // 20 frames: 10 bins, no window
    EXPECT_EQ(f.session->spectrum().size(), 10u);
    EXPECT_NE(f.session->GetLEData(), nullptr);
    // Hostile samples do not poison the spectrum.
    std::vector<float> bad(512, std::numeric_limits<float>::quiet_NaN());
    // A single NaN or infinity in a Fourier transform spreads to the other bins, and the blend
    // would then carry it into later blocks.
    bad[1] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(f.capture->deliver(bad));
    for (double v : f.session->spectrum()) EXPECT_TRUE(std::isfinite(v));
}

TEST(MusicLE, StartAndStopRules) {
    FedSession f;
    EXPECT_EQ(f.session->Stop(), "");  // never started: harmless
    ASSERT_EQ(f.session->Start(), "");
    EXPECT_EQ(f.session->Start(), "MusicLE already started");
    EXPECT_TRUE(f.capture->running());  // the first capture goes on
    const auto window = f.session->window();
    EXPECT_EQ(window.size(), 512u);
    EXPECT_EQ(f.session->nrml().size(), 256u);
    EXPECT_EQ(f.session->Stop(), "");
    EXPECT_EQ(f.session->Stop(), "");
    EXPECT_FALSE(f.session->started());
    ASSERT_EQ(f.session->Start(), "");  // may start again
    EXPECT_TRUE(f.session->started());
}

TEST(MusicLE, CaptureFailuresCarryTheLibraryMessage) {
    using Stage = platform::CaptureError::Stage;
    struct Case {
        Stage stage;
        const char* want;
    } cases[] = {{Stage::Context, "Failed to initialize context: Connection refused"},
                 {Stage::Device, "Failed to initialize device: Connection refused"},
                 {Stage::Start, "Failed to start device: Connection refused"}};
    for (const auto& c : cases) {
        FedSession f({}, {c.stage, "Connection refused"});
        EXPECT_EQ(f.session->Start(), c.want);
        EXPECT_FALSE(f.session->started());
        // Stop after a failed start must be as harmless as on a session never started.
        EXPECT_EQ(f.session->Stop(), "");
    }
    // A factory that returns no capture is reported as a context failure; only the prefix is
    // compared, as no library message exists here.
    auto none = NewMusicLE(fullMap(6, 18), [] { return std::unique_ptr<platform::AudioCapture>(); });
    EXPECT_EQ(none->Start().rfind("Failed to initialize context: ", 0), 0u);
}

TEST(MusicLE, NoSessionWithoutAMap) {
    EXPECT_EQ(NewMusicLE(std::nullopt, {}), nullptr);
    // An empty factory is enough for a session that is never started, as in the settings test
    // below.
    const auto s = NewMusicLE(fullMap(6, 18), {});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lighting().history, std::vector<double>(18, 0.0));
}

TEST(MusicLE, SetMusicLEMapsTheEffect) {
    // Mode 103 takes two thirds of the gain, cut to a whole number: 100 gives 66 and 255 gives
    // 170. Decay is twice the smoothing modulo 256, so 200 gives 144. Speed is 3 for mode 102 and
    // 1 for the other modes listed.
    struct Case {
        std::uint8_t mode, gain, smooth;
        std::int64_t amplitude, decay;
        double speed;
    } cases[] = {
        {101, 100, 8, 100, 16, 1},  {102, 100, 8, 100, 16, 3}, {103, 100, 8, 66, 16, 1},
        {103, 255, 0, 170, 0, 1},   {110, 7, 50, 7, 100, 1},   {101, 100, 64, 100, 128, 1},
        {101, 100, 200, 100, 144, 1},  // 400 wraps in 8 bits
    };
    for (const auto& c : cases) {
        const auto s = NewMusicLE(fullMap(6, 18), {});
        // The three 9s fill fields that must not affect the values checked; 13 is the colour and
        // is stored unchanged.
        s->SetMusicLE({c.mode, 9, 9, 9, 13, c.gain, c.smooth});
        EXPECT_EQ(s->amplitude(), c.amplitude) << int(c.mode) << " " << int(c.gain);
        EXPECT_EQ(s->decay(), c.decay) << int(c.smooth);
        const auto l = s->lighting();
        EXPECT_EQ(l.speed, c.speed);
        EXPECT_EQ(l.mode, c.mode);
        EXPECT_EQ(l.color, 13);
    }
}

}  // namespace
}  // namespace telvik::app::music
