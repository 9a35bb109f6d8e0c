// Never two programs on one device: telvikctl running the devices itself holds the lock
// TELVIK takes, and tells a TELVIK or another telvikctl started meanwhile that it is busy.
#include <gmock/gmock.h>

#include "app/version.hpp"
#include "platform/single_instance.hpp"
#include "tests/ctl/ctl_fixture.hpp"

using namespace telvik;
using namespace telvik::testing;
using ::testing::HasSubstr;

namespace {

// The lock and socket a telvikctl command running the devices itself holds for the user.
std::unique_ptr<platform::SingleInstance> holdAsCommand(const CtlUser& user) {
    std::filesystem::create_directories(user.data());
    auto a = platform::SingleInstance::acquire(user.runtime(), platform::instanceName(app::AppName, user.data()), {});
    if (a.primary) a.primary->refuseHandOvers();
    return std::move(a.primary);
}

TEST(SingleOwner, ALaterStartIsToldBusyAndTakesNothing) {
    CtlUser user;
    auto held = holdAsCommand(user);
    ASSERT_TRUE(held);
    const std::string name = platform::instanceName(app::AppName, user.data());
    auto second = platform::SingleInstance::acquire(user.runtime(), name, {"-s"});
    EXPECT_TRUE(second.busy);
    EXPECT_FALSE(second.handedOver);
    EXPECT_FALSE(second.primary);
    held.reset();
    auto third = platform::SingleInstance::acquire(user.runtime(), name, {"-s"});
    EXPECT_TRUE(third.primary) << "the lock is free once the command has ended: " << third.error;
}

TEST(SingleOwner, AnotherTelvikctlRefusesWhileOneRunsTheDevices) {
    CtlUser user;
    auto held = holdAsCommand(user);
    ASSERT_TRUE(held);
    CtlRun r = user.ctl({"--demo", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Another telvikctl command is using the devices; try again when it has finished."));
}

TEST(SingleOwner, TelvikWaitsForTheCommandThenStarts) {
    CtlUser user;
    auto held = holdAsCommand(user);
    ASSERT_TRUE(held);
    const std::string log = (user.root() / "telvik.err").string();
    pid_t telvik = user.spawn(TELVIK_EXE, {"-demo", "-s", "-shell", "browser"}, {}, {}, log);
    ASSERT_GT(telvik, 0);
    ASSERT_TRUE(eventually([&] { return CtlUser::slurp(log).find("a telvikctl command is using the devices") != std::string::npos; }))
        << CtlUser::slurp(log);
    EXPECT_FALSE(std::filesystem::exists(user.data() / "browser.url")) << "it must not start while the command runs";
    held.reset();
    // Once the command has ended TELVIK starts, and telvikctl then goes through it.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(user.data() / "browser.url"); }));
    CtlRun r;
    ASSERT_TRUE(eventually([&] {
        r = user.ctl({"mode", "mouse1", "2"});
        return r.status == 0;
    })) << r.err;
    EXPECT_EQ(user.endTelvik(telvik), 0);
}

}  // namespace
