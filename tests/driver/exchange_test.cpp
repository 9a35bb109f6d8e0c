// The command exchange against an emulated echo device: attempts, echo comparison, status
// rule, short and unsolicited answers, and the answer-less form.
#include "driver/session/exchange.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "sim/echo_firmware.hpp"
#include "sim/emulator.hpp"

namespace telvik::driver::session {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Request and answer are both 32 bytes and both begin with the report ID 0x0E.
constexpr Framing kNumbered{32, 32, 0x0E, false};
// The request has a leading zero for the report ID that the answer lacks, hence 33 bytes against
// 32: answer byte i corresponds to request byte i + 1.
constexpr Framing kUnnumbered{32, 33, 0x00, true};

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { attach(kNumbered); }

    // Replaces the firmware, backend, device and handle together, so a test that calls it again
    // starts with fresh write counts and no faults left over from an earlier case.
    void attach(const Framing& f) {
        echo = std::make_shared<sim::EchoFirmware>(f.inputLength, f.unnumbered);
        backend = std::make_unique<sim::EmulatorBackend>();
        dev = backend->plug(sim::hidInfo("/sim/echo", 0x32C2, 0x0024, 0xFF0F, 1), echo);
        auto opened = backend->Open("/sim/echo");
        ASSERT_TRUE(opened.device) << opened.error;
        handle = std::move(opened.device);
    }

    Bytes command(const Framing& f, std::uint8_t code) {
        Bytes req(f.outputLength, 0);
        req[0] = f.reportID;
        req[f.unnumbered ? 2 : 1] = code;
        if (f.unnumbered) req[1] = 0x0E;
        req[5] = 0x77;
        return req;
    }

    std::unique_ptr<sim::EmulatorBackend> backend;
    std::shared_ptr<sim::EchoFirmware> echo;
    std::shared_ptr<sim::VirtualDevice> dev;
    // Members are destroyed in reverse order, so the handle goes before the device and backend it
    // was opened from.
    std::unique_ptr<hid::HidDevice> handle;
};

TEST_F(ExchangeTest, EchoedAnswerIsReturnedAfterOneWrite) {
    Bytes req = command(kNumbered, 0x44);
    auto answer = exchange(*handle, kNumbered, req, 2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, req);
    EXPECT_EQ(dev->writeCalls(), 1u);
}

// How long the three waits take is the exchange benchmark's business; here only the count.
TEST_F(ExchangeTest, DeviceThatNeverAnswersCostsThreeWrites) {
    // The device takes the writes but sends nothing, so each attempt ends only when its wait runs
    // out.
    echo->setSilent(true);
    EXPECT_FALSE(exchange(*handle, kNumbered, command(kNumbered, 0x44), 2));
    EXPECT_EQ(dev->writes().size(), 3u);
}

// Each fault spends exactly one attempt: n faults in a row leave 3 - n attempts.
struct FaultCase {
    const char* name;
    // Sets up n faults in a row, on the device side or in the firmware, whichever can produce that
    // kind.
    std::function<void(sim::VirtualDevice&, sim::EchoFirmware&, int n)> inject;
};

TEST_F(ExchangeTest, EachFaultSpendsOneAttempt) {
    const FaultCase cases[] = {
        {"mismatched echo", [](sim::VirtualDevice& d, sim::EchoFirmware&, int n) { d.corruptAnswers(n); }},
        {"failed status", [](sim::VirtualDevice&, sim::EchoFirmware& e, int n) { e.failStatus(n); }},
        {"write error", [](sim::VirtualDevice& d, sim::EchoFirmware&, int n) { d.failWrites(n); }},
        {"read error", [](sim::VirtualDevice& d, sim::EchoFirmware&, int n) { d.failReads(n); }},
        {"dropped answer", [](sim::VirtualDevice& d, sim::EchoFirmware&, int n) { d.dropAnswers(n); }},
    };
    const StatusCheck statusIsOne = [](std::span<const std::uint8_t> a) { return a[2] == 1; };
    for (const FaultCase& c : cases) {
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(n));
            attach(kNumbered);
            echo->setStatusByte(2);
            c.inject(*dev, *echo, n);
            Bytes req = command(kNumbered, 0x44);
            auto answer = exchange(*handle, kNumbered, req, 2, kAnswerWaitMs, statusIsOne);
            EXPECT_EQ(answer.has_value(), n < 3);
            EXPECT_EQ(dev->writeCalls(), static_cast<std::size_t>(n < 3 ? n + 1 : 3));
            if (answer) {
                EXPECT_EQ((*answer)[2], 1);
            }
        }
    }
}

TEST_F(ExchangeTest, ShortAnswerIsComparedAndDecodedWithZeroFilledRemainder) {
    echo->setAnswerLength(3);
    Bytes req = command(kNumbered, 0x44);
    req[2] = 0x09;
    auto answer = exchange(*handle, kNumbered, req, 3);
    ASSERT_TRUE(answer);
    Bytes expected(32, 0);
    expected[0] = 0x0E, expected[1] = 0x44, expected[2] = 0x09;  // byte 5 of the request cut off
    EXPECT_EQ(*answer, expected);
}

// Only the leading bytes tie an answer to its request, so a report already waiting with 0E 20
// passes, although its byte 2 is 3 and the request has 0 there.
TEST_F(ExchangeTest, UnsolicitedReportWithMatchingLeadingBytesIsTakenAsTheAnswer) {
    echo->setSilent(true);
    Bytes status(32, 0);
    status[0] = 0x0E, status[1] = 0x20, status[2] = 0x03;
    dev->inject(status);
    auto answer = exchange(*handle, kNumbered, command(kNumbered, 0x20), 2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, status);
    EXPECT_EQ(dev->writeCalls(), 1u);
}

TEST_F(ExchangeTest, UnsolicitedReportOfAnotherTypeSpendsOneAttempt) {
    Bytes other(32, 0);
    other[0] = 0x0E, other[1] = 0x20;
    dev->inject(other);
    Bytes req = command(kNumbered, 0x44);
    auto answer = exchange(*handle, kNumbered, req, 2);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[1], 0x44);
    EXPECT_EQ(dev->writeCalls(), 2u);
}

TEST_F(ExchangeTest, LateAnswerMissesItsAttemptAndTheNextWriteIsAnswered) {
    // The delay outlasts the default wait, and it applies to one answer only.
    dev->lateAnswers(1, std::chrono::milliseconds(250));
    auto answer = exchange(*handle, kNumbered, command(kNumbered, 0x44), 2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(dev->writeCalls(), 2u);
}

TEST_F(ExchangeTest, UnnumberedAnswerIsComparedWithRequestFromItsSecondByte) {
    attach(kUnnumbered);
    echo->setStatusByte(2);
    Bytes req = command(kUnnumbered, 0x05);
    ASSERT_EQ(req.size(), 33u);
    auto answer = exchange(*handle, kUnnumbered, req, 2, kAnswerWaitMs,
                           [](std::span<const std::uint8_t> a) { return a[2] == 1; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->size(), 32u);
    EXPECT_EQ((*answer)[0], 0x0E);
    EXPECT_EQ((*answer)[1], 0x05);
    EXPECT_EQ((*answer)[4], 0x77);  // request byte 5
    EXPECT_EQ(dev->writes().at(0).at(0), 0x00);  // handed on unchanged
}

// An absent device does not cut the retries short. The attempts show in writeCalls, while writes
// lists only what was delivered.
TEST_F(ExchangeTest, UnpluggedDeviceFailsAfterThreeWriteAttempts) {
    dev->unplug();
    EXPECT_FALSE(exchange(*handle, kNumbered, command(kNumbered, 0x44), 2));
    EXPECT_EQ(dev->writeCalls(), 3u);
    EXPECT_TRUE(dev->writes().empty());
}

TEST_F(ExchangeTest, ComparedBytesMustFitTheReports) {
    Bytes req = command(kNumbered, 0x44);
    EXPECT_THROW(exchange(*handle, kNumbered, req, 0), std::invalid_argument);
    EXPECT_THROW(exchange(*handle, kNumbered, req, 33), std::invalid_argument);
    EXPECT_EQ(dev->writeCalls(), 0u);
}

// With nothing to read, a successful write ends the call, so the device receives the command at
// most once. Two failures leave the third write to succeed; three exhaust the attempts and nothing
// is delivered. The silent firmware shows that success does not depend on an answer.
TEST_F(ExchangeTest, SendWithoutAnswerRetriesOnlyFailedWrites) {
    struct Case {
        int failures;
        bool sent;
        std::size_t calls;
    };
    for (const Case c : {Case{0, true, 1}, Case{2, true, 3}, Case{3, false, 3}}) {
        SCOPED_TRACE(c.failures);
        attach(kNumbered);
        echo->setSilent(true);
        dev->failWrites(c.failures);
        EXPECT_EQ(sendWithoutAnswer(*handle, command(kNumbered, 0x4F)), c.sent);
        EXPECT_EQ(dev->writeCalls(), c.calls);
        EXPECT_EQ(dev->writes().size(), c.sent ? 1u : 0u);
    }
}

}  // namespace
}  // namespace telvik::driver::session
