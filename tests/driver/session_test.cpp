// The session pattern against an emulated device: start/stop/close rules, the reader and
// its report filter, read errors, faults in the reader, and unsupported operations.
#include "driver/session/session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sim/echo_firmware.hpp"
#include "sim/emulator.hpp"
#include "tests/support/recording_notifier.hpp"

namespace telvik::driver::session {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
constexpr Framing kFraming{32, 32, 0x0E, false};

using telvik::testing::RecordingNotifier;

// A family session as the mouse, keyboard and dongle write theirs: one supported operation
// and a decoder for its status report (type 0x20, mode in byte 2; mode 0xEE is a decoder
// fault).
class TestSession : public ReaderSession {
public:
    TestSession(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> dev, bool endOnReadError, int readTimeoutMs = 100)
        : ReaderSession(std::move(hid), std::move(dev), kFraming, ReaderConfig{readTimeoutMs, {0x20}, endOnReadError},
                        [](std::span<const std::uint8_t> r, const std::string& path) -> std::optional<ReaderReport> {
                            if (r[2] == 0xEE) throw std::runtime_error("decoder fault");
                            DeviceInfo info;
                            info.Mode = r[2];
                            return ReaderReport{path, info};
                        }) {}

    bool SetMode(std::uint8_t mode) override {
        return withDevice(false, [&](hid::HidDevice& dev) {
            std::vector<std::uint8_t> req(framing().outputLength, 0);
            req[0] = framing().reportID;
            req[1] = 0x45;
            req[2] = mode;
            return exchange(dev, framing(), req, 2).has_value();
        });
    }
};

Bytes statusReport(std::uint8_t type, std::uint8_t mode, std::size_t length = 32, std::uint8_t id = 0x0E) {
    Bytes r(length, 0);
    r[0] = id;
    if (length > 1) r[1] = type;
    if (length > 2) r[2] = mode;
    return r;
}

class SessionTest : public ::testing::Test {
protected:
    std::unique_ptr<TestSession> open(bool endOnReadError = true, int readTimeoutMs = 100) {
        auto opened = backend.Open(kPath);
        EXPECT_TRUE(opened.device) << opened.error;
        return std::make_unique<TestSession>(dev->info(), std::move(opened.device), endOnReadError, readTimeoutMs);
    }

    static std::vector<int> modes(const std::vector<RecordingNotifier::Report>& reports) {
        std::vector<int> out;
        for (const auto& r : reports) out.push_back(r.second.Mode);
        return out;
    }

    // Waits (generously) until the session's IsRun has the wanted value.
    static bool waitRun(Device& s, bool want) {
        for (int i = 0; i < 500; ++i) {
            if (s.IsRun() == want) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    static constexpr const char* kPath = "/sim/session";
    sim::EmulatorBackend backend;
    std::shared_ptr<sim::EchoFirmware> echo = std::make_shared<sim::EchoFirmware>(32);
    std::shared_ptr<sim::VirtualDevice> dev = backend.plug(sim::hidInfo(kPath, 0x32C2, 0x0024, 0xFF0F, 1), echo);
    RecordingNotifier notifier;
};

TEST_F(SessionTest, StartTwiceFailsAndStopLetsItStartAgain) {
    auto s = open();
    EXPECT_FALSE(s->IsRun());
    EXPECT_EQ(s->Start(&notifier), "");
    EXPECT_TRUE(s->IsRun());
    EXPECT_EQ(s->Start(&notifier), "device already started");
    EXPECT_EQ(s->Stop(), "");
    EXPECT_FALSE(s->IsRun());
    EXPECT_EQ(s->Start(&notifier), "");
    EXPECT_TRUE(s->IsRun());
    // The one reader reports each status report once: a second reader would have reported
    // the first report twice before the second one arrives.
    dev->inject(statusReport(0x20, 2));
    dev->inject(statusReport(0x20, 3));
    ASSERT_TRUE(notifier.waitReports(2));
    EXPECT_EQ(s->Stop(), "");
    EXPECT_EQ(modes(notifier.reports()), (std::vector<int>{2, 3}));
}

TEST_F(SessionTest, StopWithoutReaderReturnsAtOnce) {
    auto s = open();
    EXPECT_EQ(s->Stop(), "");
    EXPECT_EQ(s->Stop(), "");
    EXPECT_FALSE(s->IsRun());
}

TEST_F(SessionTest, CloseTwiceFailsAndOperationsAfterCloseSendNothing) {
    auto s = open();
    EXPECT_TRUE(s->SetMode(1));
    dev->clearWrites();
    EXPECT_EQ(s->Close(), "");
    EXPECT_EQ(s->Close(), "drvice already close");
    EXPECT_FALSE(s->SetMode(1));
    EXPECT_EQ(dev->writeCalls(), 0u);
    EXPECT_EQ(dev->openHandles(), 0u);
}

TEST_F(SessionTest, UnsupportedOperationsFailAtOnceWithoutTraffic) {
    auto s = open();
    Device& d = *s;
    EXPECT_FALSE(d.GetConfigData());
    EXPECT_TRUE(d.GetCustomLE().empty());
    EXPECT_TRUE(d.GetDPI().empty());
    EXPECT_FALSE(d.GetDeviceInfo());
    EXPECT_FALSE(d.Reset());
    EXPECT_FALSE(d.SetAdvanceSetting({}));
    EXPECT_FALSE(d.SetConfigData({}));
    EXPECT_FALSE(d.SetCustomLE({}));
    EXPECT_FALSE(d.SetDPI({}, {}));
    EXPECT_FALSE(d.SetKeyDefine({}));
    EXPECT_FALSE(d.SetLEDEffect({}));
    EXPECT_FALSE(d.SetReportRate({}, {}));
    EXPECT_FALSE(d.UpdateLE({}));
    EXPECT_FALSE(d.UpgradeFireware("fw.bin", nullptr));
    EXPECT_EQ(dev->writeCalls(), 0u);
}

TEST_F(SessionTest, SessionsWithoutReaderRefuseStartAndStop) {
    auto opened = backend.Open(kPath);
    ASSERT_TRUE(opened.device);
    HidSession withHandle(dev->info(), std::move(opened.device), kFraming);
    UnsupportedDevice borrowed;
    for (Device* d : {static_cast<Device*>(&withHandle), static_cast<Device*>(&borrowed)}) {
        EXPECT_EQ(d->Start(&notifier), "device not supported Start()");
        EXPECT_EQ(d->Stop(), "device not supported Stop()");
        EXPECT_FALSE(d->IsRun());
    }
    EXPECT_EQ(borrowed.Close(), "");
    EXPECT_EQ(withHandle.Close(), "");
    EXPECT_EQ(withHandle.Close(), "drvice already close");
}

TEST_F(SessionTest, ReaderPassesOnlyFullLengthStatusReportsWithTheReportID) {
    auto s = open();
    ASSERT_EQ(s->Start(&notifier), "");
    dev->inject(statusReport(0x21, 1));        // another type
    dev->inject(statusReport(0x20, 2, 31));    // short
    dev->inject(statusReport(0x20, 3, 32, 0x0F));  // another report ID
    dev->inject(statusReport(0x20, 4));
    ASSERT_TRUE(notifier.waitReports(1));
    EXPECT_EQ(s->Stop(), "");
    const auto reports = notifier.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, kPath);
    EXPECT_EQ(reports[0].second.Mode, 4);
}

TEST_F(SessionTest, OperationWhileReaderRunsGetsItsOwnAnswer) {
    auto s = open();
    ASSERT_EQ(s->Start(&notifier), "");
    for (int mode = 0; mode < 5; ++mode) EXPECT_TRUE(s->SetMode(static_cast<std::uint8_t>(mode)));
    EXPECT_EQ(dev->writeCalls(), 5u);  // no answer was lost to the reader
    EXPECT_EQ(s->Stop(), "");
    EXPECT_TRUE(notifier.reports().empty());
}

TEST_F(SessionTest, ReadErrorEndsAReaderThatEndsOnReadErrors) {
    auto s = open(/*endOnReadError=*/true);
    ASSERT_EQ(s->Start(&notifier), "");
    dev->unplug();
    EXPECT_TRUE(waitRun(*s, false));
    EXPECT_EQ(notifier.panics(), 0);
    EXPECT_EQ(s->Stop(), "");
    EXPECT_EQ(s->Close(), "");
    EXPECT_EQ(s->Close(), "drvice already close");
}

TEST_F(SessionTest, ReadErrorsKeepAReaderThatIgnoresThemRunningUntilStop) {
    auto s = open(/*endOnReadError=*/false);
    ASSERT_EQ(s->Start(&notifier), "");
    // Three reads fail; the reader reads on and hands on the report that follows.
    dev->failReads(3);
    dev->inject(statusReport(0x20, 1));
    ASSERT_TRUE(notifier.waitReports(1));
    EXPECT_TRUE(s->IsRun());
    EXPECT_EQ(s->Stop(), "");
    EXPECT_FALSE(s->IsRun());
}

TEST_F(SessionTest, AGoneDeviceEndsEvenAReaderThatIgnoresReadErrors) {
    // Its handle never reads again, even if an interface comes back at the same path: the
    // reader ends, so the manager opens the interface anew.
    auto s = open(/*endOnReadError=*/false);
    ASSERT_EQ(s->Start(&notifier), "");
    dev->unplug();
    EXPECT_TRUE(waitRun(*s, false));
    EXPECT_EQ(notifier.panics(), 0);
    EXPECT_EQ(s->Stop(), "");
}

TEST_F(SessionTest, FaultInTheReaderIsReportedThroughPanic) {
    auto s = open();
    ASSERT_EQ(s->Start(&notifier), "");
    dev->inject(statusReport(0x20, 0xEE));
    ASSERT_TRUE(notifier.waitPanic());
    EXPECT_TRUE(waitRun(*s, false));
    EXPECT_EQ(s->Start(&notifier), "");  // a new reader may start
    EXPECT_EQ(s->Stop(), "");
}

TEST_F(SessionTest, CloseUnderARunningReaderThenStop) {
    auto s = open();
    ASSERT_EQ(s->Start(&notifier), "");
    EXPECT_EQ(s->Close(), "");
    EXPECT_TRUE(s->IsRun());
    EXPECT_EQ(s->Stop(), "");
    EXPECT_FALSE(s->IsRun());
}

TEST_F(SessionTest, DestroyingARunningSessionStopsItsReader) {
    auto s = open();
    ASSERT_EQ(s->Start(&notifier), "");
    s.reset();
    EXPECT_EQ(dev->openHandles(), 0u);
}

// The reader waits for input without the session lock: an operation starts at once even
// while the reader sits in a read that would last a minute, and gets its own answer.
TEST_F(SessionTest, AnOperationNeverWaitsForTheReadersRead) {
    auto s = open(/*endOnReadError=*/true, /*readTimeoutMs=*/60000);
    ASSERT_EQ(s->Start(&notifier), "");
    auto ops = std::async(std::launch::async, [&] {
        bool all = true;
        for (int mode = 0; mode < 20; ++mode) all = s->SetMode(static_cast<std::uint8_t>(mode & 3)) && all;
        return all;
    });
    ASSERT_EQ(ops.wait_for(RecordingNotifier::kBound), std::future_status::ready);
    EXPECT_TRUE(ops.get());
    EXPECT_EQ(dev->writeCalls(), 20u);  // one write each: no answer went to the reader
    // A status report between operations still reaches the notifier.
    dev->inject(statusReport(0x20, 3));
    ASSERT_TRUE(notifier.waitReports(1));
    EXPECT_EQ(modes(notifier.reports()), std::vector<int>{3});
    // Closing wakes the reader from its read; the stop then returns at once.
    EXPECT_EQ(s->Close(), "");
    EXPECT_EQ(s->Stop(), "");
}

// A report that is not the answer arrives during an operation: the exchange takes it (and
// spends the attempt) exactly as when it read the device itself, and the notifier still
// hears it once the operation is over.
TEST_F(SessionTest, AReportDuringAnExchangeSpendsTheAttemptAndStillReachesTheNotifier) {
    auto s = open();
    ASSERT_EQ(s->Start(&notifier), "");
    echo->setSilent(true);
    auto op = std::async(std::launch::async, [&] { return s->SetMode(1); });
    // Inject while the first attempt waits: whichever attempt reads it, it is not the answer.
    while (dev->writeCalls() == 0) std::this_thread::yield();
    dev->inject(statusReport(0x20, 2));
    EXPECT_FALSE(op.get());
    EXPECT_EQ(dev->writeCalls(), 3u);
    ASSERT_TRUE(notifier.waitReports(1));
    EXPECT_EQ(modes(notifier.reports()), std::vector<int>{2});
    EXPECT_EQ(s->Stop(), "");
}

}  // namespace
}  // namespace telvik::driver::session
