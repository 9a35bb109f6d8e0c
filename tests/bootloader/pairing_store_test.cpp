// The receivers' pairing pages kept across upgrades: memory and folder, a damaged or
// missing copy, and a folder that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "driver/bootloader/pairing_store.hpp"

namespace telvik::driver::bootloader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folder is named by process ID and cleared before and after each test, so runs side by side
// do not meet and no leftover copy answers a get.
class PairingStoreTest : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(folder); }
    void TearDown() override { fs::remove_all(folder); }
    const fs::path folder = fs::temp_directory_path() / ("telvik-pairing-store-" + std::to_string(::getpid()));
    const Bytes page = [] {
        Bytes b(256);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 3);
        return b;
    }();
};

// The first store goes out of scope before the second opens, so the page can only come from disk.
// put returns an empty string on success, and drop has to clear the disk copy too, which the last
// fresh store checks.
TEST_F(PairingStoreTest, KeptOnDiskUntilDroppedAndOnlyForItsOwnPlace) {
    {
        PairingStore store(folder);
        EXPECT_EQ(store.put("port:1-2", page), "");
    }
    PairingStore later(folder);  // the program started anew
    EXPECT_EQ(later.get("port:1-2"), page);
    EXPECT_FALSE(later.get("port:1-3"));
    later.drop("port:1-2");
    EXPECT_FALSE(later.get("port:1-2"));
    EXPECT_FALSE(PairingStore(folder).get("port:1-2"));
}

TEST_F(PairingStoreTest, ADamagedCopyIsNoPageAndAnUnwritableFolderLeavesTheMemoryCopy) {
    {
        PairingStore store(folder);
        ASSERT_EQ(store.put("port:1-2", page), "");
        for (const auto& f : fs::directory_iterator(folder)) std::ofstream(f.path(), std::ios::binary) << "short";
    }
    // A fresh store is needed here, since the one that wrote the page may still hold it in memory.
    EXPECT_FALSE(PairingStore(folder).get("port:1-2"));

    fs::remove_all(folder);
    // A plain file at the folder's path makes the disk write fail; put reports it but keeps the
    // page in memory.
    std::ofstream(folder) << "a file where the folder should be";
    PairingStore store(folder);
    EXPECT_NE(store.put("port:1-2", page), "");
    EXPECT_EQ(store.get("port:1-2"), page);
}

// The fields are set from least to most preferred, so each one is seen to win over those before
// it.
TEST(PairingPlace, PortThenSerialThenPath) {
    HidDeviceInfo h;
    h.Path = "/dev/hidraw3";
    EXPECT_EQ(PairingStore::placeOf(h), "path:/dev/hidraw3");
    h.Serial = "S1";
    EXPECT_EQ(PairingStore::placeOf(h), "serial:S1");
    h.Port = "1-2";
    EXPECT_EQ(PairingStore::placeOf(h), "port:1-2");
}

}  // namespace
}  // namespace telvik::driver::bootloader
