// Device description files, the model list and the ModelID rule.
#include <gtest/gtest.h>

#include "app/store/models.hpp"
#include "app/store/model_id.hpp"
#include "test_folder.hpp"

using namespace telvik::app;
using namespace telvik::app::store;
using telvik::testing::TempFolder;
namespace fs = std::filesystem;

// The accepted form is a lower-case "0x", exactly eight hex digits in either case, and optionally
// a "-" with at least one letter or digit after it. The ID becomes a folder name, so separators,
// dots and spaces are refused even after a valid beginning.
TEST(ModelID, OnlyTheFolderFormIsAccepted) {
    struct Case {
        const char* id;
        bool ok;
    } cases[] = {
        {"0x00710012", true},     {"0x00710012-B", true},   {"0x00aBcDeF-Pro2", true},
        {"", false},              {"0x0071001", false},     {"0x007100120", false},
        {"0X00710012", false},    {"0x0071001G", false},    {"0x00710012-", false},
        {"0x00710012_B", false},  {"0x00710012-B/..", false}, {"../0x00710012", false},
        {"0x00710012-..", false}, {"0x00710012-a b", false}, {"0x00710012\\..", false},
        {"0x00710012/../../x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidModelID(c.id), c.ok) << c.id;
    // The length 13 covers the ten characters of the ID, the zero byte and "-A". Without it the
    // view would end at the zero byte and hold a valid ID.
    EXPECT_FALSE(isValidModelID(std::string_view("0x00710012\0-A", 13)));
}

// Lays out a small device folder in which each model stands for one case: an empty config, a full
// one, a null sensor table with an LED map, and a sensor name of the wrong type.
class DescriptionFiles : public ::testing::Test {
protected:
    TempFolder data;
    void SetUp() override {
        const std::string dev = "resources/app/device/";
        data.write(dev + "0x00710012/config.json", "{}");
        // The key is written "sensorinfo" here and "SensorInfo" in the other configs, so reading
        // this one shows that the case of the key does not matter. LETable is an extra key that
        // must not disturb the reading.
        data.write(dev + "0x00710012-B/config.json",
                   R"({"LETable":[{"Name":"OFF","Lang":"mouse_le_1","Value":1}],)"
                   R"("sensorinfo":{"Name":"S3395","DPIs":[{"Level":1,"DPI":800,"Value":16}]}})");
        data.write(dev + "0x00960025/config.json", R"({"SensorInfo":null})");
        data.write(dev + "0x00960025/data/ledmap.json",
                   R"({"Rows":6,"Cols":18,"LEDSet":[{"Row":0,"Col":0,"Value":5,"Name":"Esc"}]})");
        data.write(dev + "0x00710004/config.json", R"({"SensorInfo":{"Name":1}})");
        data.write(dev + "modellist.json",
                   R"([{"ModelID":"0x00710012-B","Name":"M","Type":"Mouse","FWID":"0x00710012","FWVersion":"0x0102"},)"
                   R"({"ModelID":"0x01660003","Name":"D","Type":"Dongle","FWID":"0x1FFFFFFFF","FWVersion":"x"}])");
        // This lies one level above the device folder, where the model ID ".." would lead. It is a
        // readable config, so a missing ID check would show up as a loaded sensor table.
        data.write("resources/app/config.json", R"({"SensorInfo":{"Name":"outside"}})");
    }
};

TEST_F(DescriptionFiles, PathsLieInTheModelFolder) {
    fs::path dev = data.path() / "resources" / "app" / "device";
    EXPECT_EQ(getModelConfigPath(data.path(), "0x00710012-B"), dev / "0x00710012-B" / "config.json");
    EXPECT_EQ(getLEDMapPath(data.path(), "0x00960025"), dev / "0x00960025" / "data" / "ledmap.json");
    // No folder exists for this model: the path is built from the ID alone, without looking at the
    // disk.
    EXPECT_EQ(getFirmwarePath(data.path(), "0x01660003"), dev / "0x01660003" / "data" / "firmware.bin");
    // Some of these begin with a valid ID, so checking only the start of the text would let them
    // through.
    for (const char* bad : {"..", "../", "../config.json", "0x00710012/../..", "0x00710012-B/../.."}) {
        EXPECT_FALSE(getModelConfigPath(data.path(), bad)) << bad;
        EXPECT_FALSE(getModelConfig(data.path(), bad)) << bad;
        EXPECT_FALSE(getLEDMapPath(data.path(), bad)) << bad;
        EXPECT_FALSE(getFirmwarePath(data.path(), bad)) << bad;
    }
}

TEST_F(DescriptionFiles, ConfigHoldsOnlyTheSensorTable) {
    auto variant = getModelConfig(data.path(), "0x00710012-B");
    ASSERT_TRUE(variant);
    ASSERT_TRUE(variant->SensorInfo);
    EXPECT_EQ(variant->SensorInfo->Name, "S3395");
    ASSERT_TRUE(variant->SensorInfo->DPIs);
    EXPECT_EQ(variant->SensorInfo->DPIs->at(0).DPI, 800);
    EXPECT_EQ(variant->SensorInfo->DPIs->at(0).Value, 16);

    // An empty object is still a valid config. The result is present and only its sensor table is
    // absent; a null table, as in the keyboard's file, reads the same way.
    auto bare = getModelConfig(data.path(), "0x00710012");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->SensorInfo);
    auto keyboard = getModelConfig(data.path(), "0x00960025");
    ASSERT_TRUE(keyboard);
    EXPECT_FALSE(keyboard->SensorInfo);

    EXPECT_FALSE(getModelConfig(data.path(), "0x00710099")) << "no folder";
    EXPECT_FALSE(getModelConfig(data.path(), "0x00710004")) << "a sensor name that is not text";
}

TEST_F(DescriptionFiles, LEDMapOnlyForKeyboards) {
    auto map = getLEDMap(data.path(), "0x00960025");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Rows, 6);
    EXPECT_EQ(map->Cols, 18);
    ASSERT_TRUE(map->LEDSet);
    EXPECT_EQ(map->LEDSet->at(0).Name, "Esc");
    // This model has a config but no ledmap.json, and the missing file gives an empty result.
    EXPECT_FALSE(getLEDMap(data.path(), "0x00710012-B"));
}

TEST_F(DescriptionFiles, ModelListConvertsNumbers) {
    auto list = getModelList(data.path());
    ASSERT_TRUE(list);
    auto models = toDriverModels(*list);
    // The second entry has two unusable numbers, yet it stays in the list with zeros in their
    // place.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].ModelID, "0x00710012-B");
    EXPECT_EQ(models[0].FWID, 0x00710012u);
    EXPECT_EQ(models[0].FWVersion, 0x0102u);
    EXPECT_EQ(models[1].Type, "Dongle");
    // 0x1FFFFFFFF needs 33 bits. It must become 0 and not be cut down to 0xFFFFFFFF.
    EXPECT_EQ(models[1].FWID, 0u) << "more than 32 bits";
    EXPECT_EQ(models[1].FWVersion, 0u) << "not a number";

    struct Case {
        const char* text;
        // The prefix picks the base, so "017" is octal: 1 * 8 + 7 = 15. Signs, a leading space and
        // a bare "0x" give 0, while 0xFFFFFFFF is the largest value that still fits.
        std::uint32_t want;
    } cases[] = {{"0x00960025", 0x00960025}, {"123", 123}, {"017", 15}, {"", 0}, {"0x", 0}, {"-1", 0},
                 {"0x-1", 0}, {" 5", 0}, {"0xFFFFFFFF", 0xFFFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(toDriverModel({"", "", "", c.text, ""}).FWID, c.want) << c.text;
}
