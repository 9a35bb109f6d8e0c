#include "platform/device_access.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace telvik::platform {
namespace {

// The command the page shows must write the very rule the package installs: a copy that
// drifted would give access to other devices, or to none.
TEST(DeviceAccess, TheCommandWritesThePackagedRuleUnderItsInstalledName) {
    std::ifstream in(std::string(TELVIK_SOURCE_DIR) + "/packaging/udev/70-telvik.rules");
    ASSERT_TRUE(in);
    std::string line, rule;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') rule = line;
    EXPECT_EQ(deviceAccessRule(), rule);

    const std::string command = deviceAccessCommand();
    EXPECT_NE(command.find("'" + rule + "'"), std::string::npos);
    EXPECT_NE(command.find("/etc/udev/rules.d/70-telvik.rules"), std::string::npos);
    EXPECT_NE(command.find("udevadm trigger"), std::string::npos);
}

}  // namespace
}  // namespace telvik::platform
