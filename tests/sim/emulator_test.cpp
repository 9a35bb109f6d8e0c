// The emulator backend as a HID layer: enumeration, open, per-handle queues, unplug and
// replug, latency and the injected faults.
#include "sim/emulator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sim/echo_firmware.hpp"

namespace telvik::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Leaves the bus when it receives report type 0x7B, as a device rebooting into its boot
// loader does.
class RebootingFirmware : public Firmware {
public:
    // Byte 0 of a report is its ID and byte 1 its type, so the size check must come before the
    // look at index 1. The detach is asked for while the write is still being delivered, and that
    // write still succeeds.
    void onOutputReport(std::span<const std::uint8_t> report, Bus& bus) override {
        if (report.size() > 1 && report[1] == 0x7B) bus.detach();
    }
};

// Each test gets a fresh fixture with one echo device already plugged at /sim/a, so faults,
// latency and counters set in one test never reach the next.
class EmulatorTest : public ::testing::Test {
protected:
    // A failed open is recorded with its error text and a null handle goes back to the caller,
    // since a fatal assertion cannot be used in a function that returns a value.
    std::unique_ptr<driver::hid::HidDevice> open(const std::string& path = "/sim/a") {
        auto r = backend.Open(path);
        EXPECT_TRUE(r.device) << r.error;
        return std::move(r.device);
    }
    // The size n must be at least 2, because the ID and the type are written without a check. The
    // default of 32 matches the size the echo firmware is made with.
    static Bytes report(std::uint8_t type, std::size_t n = 32) {
        Bytes r(n, 0);
        r[0] = 0x0E;
        r[1] = type;
        return r;
    }
    // Clearing the buffer first keeps bytes of an earlier read from satisfying a later check. A
    // timeout of 0 only takes what is already queued, and -1 waits without a limit.
    static driver::hid::IoResult readInto(driver::hid::HidDevice& h, Bytes& buf, int timeoutMs = 0) {
        std::fill(buf.begin(), buf.end(), 0);
        return h.Read(buf, timeoutMs);
    }

    // The order of these three members matters: they are initialised from top to bottom, and
    // plugging the device uses both the backend and the firmware.
    EmulatorBackend backend;
    std::shared_ptr<EchoFirmware> echo = std::make_shared<EchoFirmware>(32);
    std::shared_ptr<VirtualDevice> a = backend.plug(hidInfo("/sim/a", 0x32C2, 0x0024, 0xFF0F, 1), echo);
};

TEST_F(EmulatorTest, EnumeratesPluggedInterfacesByVendorAndProduct) {
    // This one shares vendor and product with /sim/a and differs in usage page and interface, so
    // both are listed; /sim/c has another product and must be filtered out.
    backend.plug(hidInfo("/sim/b", 0x32C2, 0x0024, 0x0001, 2, 1), std::make_shared<EchoFirmware>(32));
    backend.plug(hidInfo("/sim/c", 0x32C2, 0x0015, 0xFF0F, 1), std::make_shared<EchoFirmware>(32));
    auto list = backend.Enumerate(0x32C2, 0x0024);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Path, "/sim/a");
    EXPECT_EQ(list[1].UsagePage, 0x0001);
    EXPECT_EQ(list[1].Interface, 1);
    EXPECT_TRUE(backend.Enumerate(0x32C2, 0x0099).empty());
    a->unplug();
    EXPECT_EQ(backend.Enumerate(0x32C2, 0x0024).size(), 1u);
    // The IDs differ from those of the plugged /sim/b, so the path alone decides that this is a
    // duplicate.
    EXPECT_THROW(backend.plug(hidInfo("/sim/b", 1, 2, 3, 4), std::make_shared<EchoFirmware>(32)),
                 std::invalid_argument);
}

TEST_F(EmulatorTest, OpenFailsForUnknownUnpluggedOrFaultyPaths) {
    EXPECT_EQ(backend.Open("/sim/none").error, "hidapi: failed to open device");
    // The fault is used up by one open: the next attempt fails and the one after it succeeds.
    a->failOpens(1);
    EXPECT_EQ(backend.Open("/sim/a").error, "hidapi: failed to open device");
    EXPECT_TRUE(backend.Open("/sim/a").device);
    a->unplug();
    EXPECT_EQ(backend.Open("/sim/a").error, "hidapi: failed to open device");
}

TEST_F(EmulatorTest, AnswerReachesTheHandleAndReadTimesOutWithNoError) {
    auto h = open();
    Bytes buf(32);
    auto none = readInto(*h, buf, 20);
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.bytes, 0);
    // The echo is queued by the time the write returns, which is why the read below needs no
    // timeout.
    ASSERT_EQ(h->Write(report(0x44)).bytes, 32);
    auto r = readInto(*h, buf);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.bytes, 32);
    EXPECT_EQ(buf, report(0x44));
    // Zero-length writes succeed and reach nothing.
    auto empty = h->Write({});
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.bytes, 0);
    EXPECT_EQ(echo->received(), 1u);
}

TEST_F(EmulatorTest, EveryOpenHandleGetsEveryInputReport) {
    // Both handles are open before the report is injected. With one shared queue the first read
    // would take the report and the second would get 0 bytes.
    auto h1 = open(), h2 = open();
    a->inject(report(0x20));
    Bytes buf(32);
    EXPECT_EQ(readInto(*h1, buf).bytes, 32);
    EXPECT_EQ(readInto(*h2, buf).bytes, 32);
    EXPECT_EQ(buf[1], 0x20);
}

TEST_F(EmulatorTest, LongReportIsCutToTheBufferAndQueueKeepsTheNewest) {
    auto h = open();
    for (int i = 0; i < 100; ++i) a->inject(report(static_cast<std::uint8_t>(i)));
    Bytes small(4);
    auto r = readInto(*h, small);
    EXPECT_EQ(r.bytes, 4);
    // Types 0 to 99 went in and the oldest were dropped, so the first one left is 100 minus the
    // limit; a limit of 64, for example, would give 36.
    EXPECT_EQ(small[1], 100 - VirtualDevice::kQueueLimit);
    // Counting starts at 1 for the report read above. The total also shows that the cut-off tail
    // of a report is dropped, not handed out by the next read.
    int n = 1;
    while (readInto(*h, small).bytes > 0) ++n;
    EXPECT_EQ(n, static_cast<int>(VirtualDevice::kQueueLimit));
}

TEST_F(EmulatorTest, ClosedHandleFailsWithDeviceClosed) {
    auto h = open();
    h->Close();
    // A second close must be harmless and must not lower the count of open handles again.
    h->Close();
    Bytes buf(32);
    EXPECT_EQ(h->Write(report(1)).error, "hid: device closed");
    EXPECT_EQ(readInto(*h, buf).error, "hid: device closed");
    EXPECT_EQ(a->openHandles(), 0u);
}

TEST_F(EmulatorTest, UnplugFailsIOOnOldHandlesEvenAfterReplug) {
    auto h = open();
    Bytes buf(32);
    std::thread waiting([&] {
        Bytes b(32);
        auto r = h->Read(b, 5000);
        EXPECT_EQ(r.error, kErrUnplugged);  // a blocked read ends at once
    });
    // Gives the thread time to block in its read. Had the unplug not woken it, the read would end
    // after 5 seconds as a time-out with an empty error, and the check in the thread would fail.
    std::this_thread::sleep_for(50ms);
    a->unplug();
    waiting.join();
    EXPECT_EQ(h->Write(report(1)).error, kErrUnplugged);
    // Replugging does not revive handles from before the unplug; only a new open reaches the
    // device again.
    a->replug();
    EXPECT_EQ(readInto(*h, buf).error, kErrUnplugged);
    auto fresh = open();
    EXPECT_TRUE(fresh->Write(report(1)).ok());
    EXPECT_EQ(readInto(*fresh, buf).bytes, 32);
}

TEST_F(EmulatorTest, LatencyDelaysAnswersButNotUnsolicitedReports) {
    auto h = open();
    a->setLatency(80ms);
    Bytes buf(32);
    h->Write(report(0x44));
    EXPECT_EQ(readInto(*h, buf, 0).bytes, 0);
    // Injected reports skip the latency, so 0x20 overtakes the 0x44 answer that was caused earlier
    // and is still held back.
    a->inject(report(0x20));
    EXPECT_EQ(readInto(*h, buf, 0).bytes, 32);
    EXPECT_EQ(buf[1], 0x20);
    EXPECT_EQ(readInto(*h, buf, 2000).bytes, 32);
    EXPECT_EQ(buf[1], 0x44);
}

TEST_F(EmulatorTest, CorruptedAnswerKeepsItsReportID) {
    auto h = open();
    a->corruptAnswers(1);
    Bytes buf(32);
    h->Write(report(0x44));
    readInto(*h, buf);
    EXPECT_EQ(buf[0], 0x0E);
    // The byte after the ID comes back inverted: 0x44 xor 0xFF is 0xBB. Only one answer is
    // affected, so the second echo is intact.
    EXPECT_EQ(buf[1], 0xBB);
    h->Write(report(0x44));
    readInto(*h, buf);
    EXPECT_EQ(buf[1], 0x44);
}

TEST_F(EmulatorTest, DeviceVanishesAfterTheGivenWrites) {
    auto h = open();
    a->vanishAfterWrites(2);
    EXPECT_TRUE(h->Write(report(1)).ok());
    EXPECT_TRUE(h->Write(report(2)).ok());
    EXPECT_EQ(h->Write(report(3)).error, kErrUnplugged);
    EXPECT_FALSE(a->plugged());
    // The third write was refused, so it is missing from the record but still counts as a call.
    EXPECT_EQ(a->writes().size(), 2u);
    EXPECT_EQ(a->writeCalls(), 3u);
}

// A limited record keeps the newest reports, in order, and never more than twice its limit.
TEST_F(EmulatorTest, LimitedWriteRecordKeepsTheNewestReports) {
    // Must come before the plug, because the limit applies only to devices plugged after it.
    backend.limitWriteRecords(4);
    auto dev = backend.plug(hidInfo("/sim/l", 0x32C2, 0x0024, 0xFF0F, 1), std::make_shared<EchoFirmware>(32));
    auto h = open("/sim/l");
    for (std::uint8_t i = 1; i <= 50; ++i) {
        ASSERT_TRUE(h->Write(report(i)).ok());
        ASSERT_LE(dev->writes().size(), 8u);
    }
    const auto w = dev->writes();
    ASSERT_GE(w.size(), 4u);
    // Counts back from the newest: with 6 records kept, index 0 must hold 45 and index 5 must hold
    // 50, which proves there are no gaps.
    for (std::size_t k = 0; k < w.size(); ++k) EXPECT_EQ(w[k][1], 50 - (w.size() - 1 - k)) << k;
    EXPECT_EQ(dev->writeCalls(), 50u);
    EXPECT_EQ(a->writes().size(), 0u);  // plugged before the limit: unchanged rules, nothing written
}

TEST_F(EmulatorTest, FirmwareThatDetachesLeavesAfterItsWrite) {
    auto dev = backend.plug(hidInfo("/sim/r", 0x32C2, 0x0024, 0xFF0F, 1), std::make_shared<RebootingFirmware>());
    std::shared_ptr<VirtualDevice> bootLoader;
    // The hook runs with the device already off the bus and before the write returns, as the
    // checks below do not wait. It plugs another device from inside, so plugging must be possible
    // during the callback.
    dev->setOnDetach([&](VirtualDevice& gone) {
        EXPECT_FALSE(gone.plugged());
        bootLoader = backend.plug(hidInfo("/sim/boot", 0x32C2, 0x001B, 0xFF0E, 1), std::make_shared<EchoFirmware>(32, true));
    });
    auto h = open("/sim/r");
    EXPECT_TRUE(h->Write(report(0x01)).ok());
    EXPECT_TRUE(h->Write(report(0x7B)).ok());
    EXPECT_FALSE(dev->plugged());
    ASSERT_TRUE(bootLoader);
    EXPECT_EQ(backend.Enumerate(0x32C2, 0x001B).size(), 1u);
}

TEST_F(EmulatorTest, ConcurrentWritersReadersAndUnplugs) {
    // Hammered from several threads for the thread sanitizer; every result must be either
    // data or one of the documented errors.
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto r = backend.Open("/sim/a");
                // The device may be unplugged at this moment, so a failed open is an expected
                // outcome here.
                if (!r.device) continue;
                Bytes buf(32);
                auto w = r.device->Write(report(0x44));
                EXPECT_TRUE(w.ok() || w.error == kErrUnplugged) << w.error;
                auto rd = r.device->Read(buf, 1);
                EXPECT_TRUE(rd.ok() || rd.error == kErrUnplugged) << rd.error;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
            a->inject(report(0x20));
            // Unplugs at 0, 10, 20 and so on, and replugs at 5, 15, 25, so half of the injections
            // meet an absent device.
            if (i % 10 == 0) a->unplug();
            if (i % 10 == 5) a->replug();
        }
        // The loop already replugged at 95, so this also replugs a device that is present.
        a->replug();
    });
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace telvik::sim

namespace telvik::sim {
namespace {

TEST_F(EmulatorTest, InterruptEndsAReadThatWaitsAndStillHandsOverWhatIsHeld) {
    auto h = open();
    // Fatal on purpose: without interrupts the endless read below would never finish and the loop
    // would spin for ever.
    ASSERT_TRUE(h->Interruptible());
    // A read that would wait for ever ends as a time-out once interrupted. The interrupt is
    // sent again until it lands: one sent before the read waits is not for it.
    std::atomic<bool> ended{false};
    // Starts at -1 so that the later check for 0 bytes cannot pass on an untouched value. It is
    // read only after the join, which makes the plain variable sound to share.
    driver::hid::IoResult got{-1, {}};
    std::thread reader([&] {
        Bytes buf(32);
        got = h->Read(buf, -1);
        ended = true;
    });
    while (!ended) {
        h->Interrupt();
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(got.bytes, 0);

    // An interrupt from before a read does not cut it short: the answer that comes is read.
    h->Interrupt();
    ASSERT_TRUE(h->Write(report(0x11)).ok());
    Bytes buf(32);
    // Had the earlier interrupt been remembered, this read could end with 0 bytes instead of the
    // answer.
    auto r = readInto(*h, buf, -1);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bytes, 32);
    EXPECT_EQ(buf[1], 0x11);

    // Closed under a read that waits (or before it began): it ends with the closed handle's
    // error, not at a time-out.
    std::thread closer([&] {
        Bytes b(32);
        got = h->Read(b, -1);
    });
    // Closes without destroying the handle, because the other thread may still be inside its read.
    h->Close();
    closer.join();
    EXPECT_EQ(got.error, driver::hid::kErrDeviceClosed);
}

}  // namespace
}  // namespace telvik::sim
