// The system mouse settings against GNOME's real schema in GSettings' in-memory backend.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/system_mouse.hpp"

using namespace telvik::platform;
namespace fs = std::filesystem;

namespace {

// Before the first use of GSettings in this process.
const bool kMemoryBackend = [] { return setenv("GSETTINGS_BACKEND", "memory", 1) == 0; }();

struct Folder {
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    fs::path path = fs::temp_directory_path() / ("telvik-mouse-" + std::to_string(std::random_device{}()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        // The error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Reads the desktop's key directly, so that set is checked without relying on get. The string
// GSettings returns belongs to the caller: it is copied before it is freed.
std::string gnomeString(const char* key) {
    GSettings* s = g_settings_new("org.gnome.desktop.peripherals.mouse");
    gchar* v = g_settings_get_string(s, key);
    std::string r = v;
    g_free(v);
    g_object_unref(s);
    return r;
}
double gnomeDouble(const char* key) {
    GSettings* s = g_settings_new("org.gnome.desktop.peripherals.mouse");
    double v = g_settings_get_double(s, key);
    g_object_unref(s);
    return v;
}
int gnomeInt(const char* key) {
    GSettings* s = g_settings_new("org.gnome.desktop.peripherals.mouse");
    int v = g_settings_get_int(s, key);
    g_object_unref(s);
    return v;
}

}  // namespace

TEST(SystemMouse, EachFieldRoundTrips) {
    // Without the memory backend the test would change the real mouse settings of whoever runs it.
    ASSERT_TRUE(kMemoryBackend);
    Folder folder;
    auto mouse = makeSystemMouse(folder.path);
    // The values are speed, pointer accuracy, wheel lines and double-click time. Speeds 1 and 20
    // are the ends of the range, and -1 is a valid number of wheel lines.
    const SystemConfig cases[] = {
        {10, true, 3, 480},  {1, false, -1, 900}, {20, true, 100, 200},
        {5, false, 1, 270},  {14, true, 7, 550},
    };
    for (const SystemConfig& c : cases) {
        ASSERT_TRUE(mouse->set(c));
        EXPECT_EQ(mouse->get(), c) << c.MouseSpeed << " " << c.WheelScrollLines << " " << c.DoubleClickTime;
    }
    // What the desktop holds.
    ASSERT_TRUE(mouse->set({10, true, -1, 480}));
    // Speed 10 is the desktop's neutral 0.0, while 1 and 20 are -1.0 and 1.0. One straight line
    // between the ends would put 10 at about -0.05, so the two halves have different steps.
    EXPECT_EQ(gnomeDouble("speed"), 0.0);
    EXPECT_EQ(gnomeString("accel-profile"), "adaptive");
    EXPECT_EQ(gnomeInt("double-click"), 480);
    ASSERT_TRUE(mouse->set({1, false, -1, 480}));
    EXPECT_EQ(gnomeDouble("speed"), -1.0);
    EXPECT_EQ(gnomeString("accel-profile"), "flat");
    ASSERT_TRUE(mouse->set({20, false, -1, 480}));
    EXPECT_EQ(gnomeDouble("speed"), 1.0);

    // The desktop's own "default" profile is adaptive for mice.
    GSettings* s = g_settings_new("org.gnome.desktop.peripherals.mouse");
    // The last set left the profile "flat"; the reset drops that value, so get sees the schema's
    // default.
    g_settings_reset(s, "accel-profile");
    g_object_unref(s);
    EXPECT_TRUE(mouse->get().PointerAccuracy);
}

// The steps run in the order speed, wheel lines, precision, double-click. A failing step ends set
// with false, and what earlier steps wrote stays.
TEST(SystemMouse, FailingStepsStopInOrder) {
    Folder folder;
    auto mouse = makeSystemMouse(folder.path);
    const SystemConfig before{12, true, 5, 340};
    ASSERT_TRUE(mouse->set(before));

    // The speed fails first: nothing else changes.
    for (std::uint32_t speed : {0u, 21u}) {
        EXPECT_FALSE(mouse->set({speed, false, 9, 830}));
        EXPECT_EQ(mouse->get(), before);
    }

    // The wheel lines fail: the speed stays changed, precision and double-click do not.
    auto noFolder = makeSystemMouse(std::nullopt);
    // Both objects use the same in-process GSettings, so the speed written through noFolder shows
    // up in mouse, whose own folder still holds 5 lines.
    EXPECT_FALSE(noFolder->set({3, false, 9, 830}));
    SystemConfig after = mouse->get();
    EXPECT_EQ(after.MouseSpeed, 3u);
    EXPECT_TRUE(after.PointerAccuracy);
    EXPECT_EQ(after.WheelScrollLines, 5);
    EXPECT_EQ(after.DoubleClickTime, 340u);
    EXPECT_EQ(noFolder->get().WheelScrollLines, 0);

    // A double-click time the desktop cannot hold fails the last step only.
    EXPECT_FALSE(mouse->set({3, false, 9, 0x80000000u}));
    after = mouse->get();
    EXPECT_FALSE(after.PointerAccuracy);
    EXPECT_EQ(after.WheelScrollLines, 9);
    EXPECT_EQ(after.DoubleClickTime, 340u);
}

TEST(SystemMouse, DamagedWheelFileReadsZero) {
    Folder folder;
    auto mouse = makeSystemMouse(folder.path);
    // An empty file, a word and a negative number other than -1 all read as 0.
    for (const char* text : {"", "lines", "-7"}) {
        std::ofstream(folder.path / "WheelScrollLines") << text;
        EXPECT_EQ(mouse->get().WheelScrollLines, 0) << text;
    }
}

TEST(SystemMouseDeathTest, WithoutTheSchemaReadsZeroAndWritesFail) {
    // In this style the child runs the test program anew, so no schema looked up by earlier tests
    // is still cached when the variables are set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process that finds no schema anywhere.
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_DIRS", "/nonexistent", 1);
            setenv("XDG_DATA_HOME", "/nonexistent", 1);
            unsetenv("GSETTINGS_SCHEMA_DIR");
            Folder folder;
            auto mouse = makeSystemMouse(folder.path);
            bool readZero = mouse->get() == SystemConfig{};
            bool setFailed = !mouse->set({10, true, 3, 480});
            bool nothingWritten = !fs::exists(folder.path / "WheelScrollLines");
            std::exit(readZero && setFailed && nothingWritten ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
