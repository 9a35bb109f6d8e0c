// The boot loader's flash written as an upgrade writes it: the product's flash writer with
// the boot loader's layout, over an emulated mouse boot loader, and what went over the wire.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/bootloader/bootloader_commands.hpp"
#include "tests/bootloader/boot_fixture.hpp"

namespace telvik::sim::bootloader {
namespace {

using Bytes = std::vector<std::uint8_t>;
using driver::bootloader::BootCommands;

class BootFlashWrite : public testing::BootLoaderFixture {
protected:
    void SetUp() override {
        plug(mouseBootLoader());
        commands = std::make_unique<BootCommands>(*handle);
        ASSERT_TRUE(commands->CMD_BeginUpgrade());  // the mouse's boot loader takes commits after it
        device->clearWrites();
    }
    std::unique_ptr<BootCommands> commands;
};

TEST_F(BootFlashWrite, ChunksGoOutInPiecesWithTheirChecksum) {
    Bytes file(1000);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(commands->flash(256).write(0, file));

    const auto commits = firmware->commitLog();
    ASSERT_EQ(commits.size(), 4u);
    EXPECT_EQ(commits[3].address, 768u);
    EXPECT_EQ(commits[3].length, 232u);
    for (const auto& c : commits) EXPECT_TRUE(c.accepted) << c.address;

    // The last chunk: 8 pieces of 28 bytes and one of 8, then its commit.
    const auto sent = device->writes();
    ASSERT_GE(sent.size(), 10u);
    const std::vector<Bytes> last(sent.end() - 10, sent.end() - 1);
    EXPECT_EQ(last[1][3], 28);
    EXPECT_EQ(last[8][3], 224);
    EXPECT_EQ(last[8][4], 8);
    EXPECT_EQ(last[8][5], file[768 + 224]);
    const Bytes flash = firmware->flash();
    ASSERT_GE(flash.size(), file.size());
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 1000), file);
}

TEST_F(BootFlashWrite, ACommitCarriesTheChunkChecksum) {
    ASSERT_TRUE(commands->flash(256).write(0, Bytes{0x01, 0x02}));
    const auto sent = device->writes();
    ASSERT_FALSE(sent.empty());
    const Bytes& commit = sent.back();
    EXPECT_EQ(commit[7] | commit[8] << 8, 0xFC22);
    EXPECT_EQ(firmware->state().Commits, 1u);
}

TEST_F(BootFlashWrite, AnUnusableChunkSizeSendsNothing) {
    EXPECT_FALSE(commands->flash(0).write(0, Bytes(256, 1)));
    EXPECT_TRUE(device->writes().empty());
}

}  // namespace
}  // namespace telvik::sim::bootloader
