// Capture sources: the generated test signal, and the real loopback capture against a
// PulseAudio server of the test's own (a null sink, a 1000 Hz tone played into it).
#include <gtest/gtest.h>
#include <pulse/error.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/music/music_le.hpp"
#include "music/music_fixture.hpp"
#include "music/pulse_server.hpp"
#include "platform/audio_capture.hpp"
#include "platform/audio_capture_signal.hpp"

namespace telvik::app::music {
namespace {

using namespace testing;

TEST(TestSignal, IsBoundedAndNotSilent) {
    const auto s = platform::generateTestSignal(0, 12800, 12800, 2);
    ASSERT_EQ(s.size(), 2u * 12800);
    float peak = 0;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        ASSERT_LE(std::abs(s[i]), 1.0f);
        ASSERT_EQ(s[i], s[i + 1]);  // the same on every channel
        peak = std::max(peak, std::abs(s[i]));
    }
    EXPECT_GT(peak, 0.1f);
    // Blocks join without a seam: a later start continues the same signal.
    EXPECT_EQ(platform::generateTestSignal(100, 1, 12800, 1)[0], s[200]);
}

TEST(TestSignal, DeliversPeriodsUntilStopped) {
    platform::TestSignalCapture capture;
    std::mutex mu;
    std::condition_variable cv;
    int blocks = 0;
    std::size_t frames = 0;
    ASSERT_FALSE(capture.Start({12800, 1, 512}, [&](const float*, std::size_t n) {
        std::lock_guard lock(mu);
        ++blocks;
        frames = n;
        cv.notify_all();
    }));
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, kBound, [&] { return blocks >= 3; }));
        EXPECT_EQ(frames, 512u);
    }
    capture.Stop();
    const int after = blocks;
    capture.Stop();  // harmless twice
    EXPECT_EQ(blocks, after);  // Stop returned after the callback left for good
}

TEST(TestSignal, StandsInWhenNoSoundServerAnswers) {
    auto capture = platform::newLoopbackOrTestSignal("unix:/nonexistent/telvik/native");
    std::mutex mu;
    std::condition_variable cv;
    int blocks = 0;
    ASSERT_FALSE(capture->Start({12800, 1, 512}, [&](const float*, std::size_t) {
        std::lock_guard lock(mu);
        ++blocks;
        cv.notify_all();
    }));
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, kBound, [&] { return blocks >= 2; }));
    lock.unlock();
    capture->Stop();
}

TEST(PulseCapture, ToneThroughANullSinkPeaksInBinForty) {
    PulseServer server;
    if (!server.installed()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(server.spawned());
    ASSERT_TRUE(eventually([&] { return server.ready(); })) << server.log();

    TonePlayer player(server.address());
    ASSERT_EQ(player.error(), "");
    auto session = NewMusicLE(fullMap(6, 18), [&] { return platform::newLoopbackCapture(server.address()); });
    session->SetMusicLE({101, 0, 0, 0, 0, 100, 8});
    ASSERT_EQ(session->Start(), "") << server.log();
    auto peak = [&] {
        const auto s = session->spectrum();
        return s.empty() ? std::size_t{0} : static_cast<std::size_t>(std::max_element(s.begin(), s.end()) - s.begin());
    };
    EXPECT_TRUE(eventually([&] { return peak() == 40; })) << "peak at bin " << peak();
    const auto frame = session->GetLEData();
    ASSERT_NE(frame, nullptr);
    // 1000 Hz is bin 40, level of column 19: beyond the 18 columns the bars show, but the
    // smoothing spreads it far enough to light the right-hand columns.
    EXPECT_FALSE(frame->empty());
    EXPECT_EQ(session->Stop(), "");
    EXPECT_FALSE(session->started());
}

TEST(PulseCapture, NoServerIsAContextFailureWithTheLibraryMessage) {
    auto session = NewMusicLE(fullMap(6, 18), [] { return platform::newLoopbackCapture("unix:/nonexistent/telvik/native"); });
    const auto err = session->Start();
    EXPECT_EQ(err, std::string("Failed to initialize context: ") + pa_strerror(PA_ERR_CONNECTIONREFUSED)) << err;
    EXPECT_FALSE(session->started());
}

}  // namespace
}  // namespace telvik::app::music
