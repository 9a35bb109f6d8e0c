// The receiver's sensor table and the lookups that turn register codes into DPI entries.
#include <gtest/gtest.h>

#include <vector>

#include "driver/dongle/dongle_sensors.hpp"

namespace telvik::driver::dongle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The identifiers are collected in iteration order and compared with an ascending list, so the
// table must iterate by identifier. Gaps such as 3 are part of the expectation.
TEST(DongleSensors, SixteenSensorsUnderTheirIdentifiers) {
    const SensorTable table = wirelessSensorTable();
    std::vector<std::uint8_t> ids;
    for (const auto& [id, sensor] : table) {
        ids.push_back(id);
        ASSERT_TRUE(sensor && sensor->DPIs);
        ASSERT_EQ(sensor->DPIs->size(), 8u) << sensor->Name;
        // Levels count from 1 while the vector counts from 0, so index 4 below is the step with
        // Level 5.
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ((*sensor->DPIs)[i].Level, i + 1) << sensor->Name;
    }
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{1, 2, 4, 5, 6, 10, 14, 15, 16, 18, 19, 20, 21, 24, 25, 26}));
    // Spot checks of names and steps that read alike.
    EXPECT_EQ(findSensor(table, 1)->Name, "S201B");
    EXPECT_EQ((*findSensor(table, 1)->DPIs)[4].Value, 0x82);
    EXPECT_EQ(findSensor(table, 19)->Name, "PAN3220-TJDS");
    EXPECT_EQ((*findSensor(table, 19)->DPIs)[6].Value, 0x54);
    EXPECT_EQ(findSensor(table, 24)->Name, "FTC3065XY-D");
    EXPECT_EQ((*findSensor(table, 24)->DPIs)[0].DPI, 600);
    EXPECT_EQ(findSensor(table, 5)->Name, "PAN3205_TJ3R");
}

// A code is matched against the sensor's steps, and the entry takes the Level of the step, not its
// position in the list: 0x20 in first place gives Level 3 and 1600 DPI. A code without a step
// keeps its Value but has Level and DPI 0. The result is as long as the input.
TEST(DongleSensors, RegisterCodesBecomeDPIEntries) {
    const SensorTable table = wirelessSensorTable();
    auto s205 = findSensor(table, 16);
    ASSERT_TRUE(s205);
    EXPECT_EQ(s205->Name, "S205");

    struct Case {
        Bytes codes;
        std::vector<DPI> want;
    };
    const Case cases[] = {
        {{0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0x64, 0x80},
         {{1, 800, 0x10}, {2, 1200, 0x18}, {3, 1600, 0x20}, {4, 2400, 0x30},
          {5, 3200, 0x40}, {6, 4000, 0x50}, {7, 5000, 0x64}, {8, 6400, 0x80}}},
        // An unused stage and a code the sensor does not have.
        {{0x20, 0xFF, 0x21}, {{3, 1600, 0x20}, {0, 0, 0xFF}, {0, 0, 0x21}}},
    };
    for (const auto& c : cases) {
        auto stages = stagesOf(s205.get(), c.codes);
        ASSERT_TRUE(stages);
        ASSERT_EQ(stages->size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ((*stages)[i].Level, c.want[i].Level) << i;
            EXPECT_EQ((*stages)[i].DPI, c.want[i].DPI) << i;
            EXPECT_EQ((*stages)[i].Value, c.want[i].Value) << i;
        }
    }
}

// Identifier 3 lies in a gap and 0 below the first entry. Without a sensor there is no list at
// all, rather than one of zero entries.
TEST(DongleSensors, UnknownSensorHasNoStages) {
    const SensorTable table = wirelessSensorTable();
    EXPECT_EQ(findSensor(table, 3), nullptr);
    EXPECT_EQ(findSensor(table, 0), nullptr);
    const Bytes codes = {0x10, 0x18};
    EXPECT_FALSE(stagesOf(nullptr, codes));
}

TEST(DongleSensors, SnipeEntryFromTheSensorOrAllZero) {
    const SensorTable table = wirelessSensorTable();
    // A bare pointer into the table, which must outlive every use of it.
    const SensorInfo* ka8g2 = findSensor(table, 15).get();
    struct Case {
        const SensorInfo* sensor;
        std::uint8_t code;
        DPI want;
    };
    const Case cases[] = {
        {ka8g2, 0x22, {5, 2000, 0x22}},
        {ka8g2, 0x23, {0, 0, 0}},  // no step has that code: not even the code is kept
        {nullptr, 0x22, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        DPI d = snipeEntry(c.sensor, c.code);
        EXPECT_EQ(d.Level, c.want.Level);
        EXPECT_EQ(d.DPI, c.want.DPI);
        EXPECT_EQ(d.Value, c.want.Value);
    }
}

// Only Value goes into the result, so Level and DPI can stay 0 here.
TEST(DongleSensors, SetDPICodesArePaddedToEight) {
    std::vector<DPI> six;
    for (std::uint8_t code : {0x10, 0x18, 0x20, 0x30, 0x40, 0x50}) six.push_back(DPI{0, 0, code});
    auto codes = dpiCodesFor(six);
    ASSERT_TRUE(codes);
    EXPECT_EQ(Bytes(codes->begin(), codes->end()), (Bytes{0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0xFF, 0xFF}));

    // An empty list is not refused: it becomes eight unused stages.
    auto none = dpiCodesFor({});
    ASSERT_TRUE(none);
    EXPECT_EQ(Bytes(none->begin(), none->end()), Bytes(8, 0xFF));

    // Nine codes cannot fit and are refused as a whole, not cut to eight.
    std::vector<DPI> nine(9, DPI{1, 800, 0x10});
    EXPECT_FALSE(dpiCodesFor(nine));
}

}  // namespace
}  // namespace telvik::driver::dongle
