// Payload records of the page's requests, decoded before anything else happens.
#pragma once

#include <cstdint>
#include <string>

#include "app/store/settings.hpp"
#include "app/system.hpp"
#include "driver/records.hpp"

namespace telvik::app {

// Payload records of the requests.
namespace payload {

// Shared by GetDPI, GetConfigData, GetCustomLE and Reset, so a change here alters what all four
// accept.
struct Device {
    // C++ allows a member to bear its struct's name only while the struct declares no constructor,
    // so the records named like one of their fields must go without.
    std::string Device;
};
TELVIK_RECORD(Device, Device)

struct DPISet {
    // Either list may be null; the handler turns that into an empty vector before calling the
    // device manager.
    driver::List<driver::DPI> DPIs;
    driver::List<std::uint64_t> DPILevels;
};
TELVIK_RECORD(DPISet, DPIs, DPILevels)

struct SetDPI {
    std::string Device;
    // Not sent to the device: it only reaches the DPI cache, after the device has accepted the
    // stages. A value such as 256 does not fit and fails the decode.
    std::uint8_t Mode = 0;
    DPISet DPI;
};
TELVIK_RECORD(SetDPI, Device, Mode, DPI)

struct SetMode {
    std::string Device;
    // Unlike the Mode in SetDPI, this one is sent to the device, then passed to the DPI cache on
    // success.
    std::uint8_t Mode = 0;
};
TELVIK_RECORD(SetMode, Device, Mode)

struct ReportRate {
    driver::List<std::uint64_t> USBReports;
    driver::List<std::uint64_t> WLReports;
};
TELVIK_RECORD(ReportRate, USBReports, WLReports)

struct SetReportRate {
    std::string Device;
    // The qualified type is needed because the member takes the same name, which would otherwise
    // change meaning inside the struct.
    payload::ReportRate ReportRate;
};
TELVIK_RECORD(SetReportRate, Device, ReportRate)

struct SetAdvanceSetting {
    std::string Device;
    driver::AdvanceSetting AdvanceSetting;
};
TELVIK_RECORD(SetAdvanceSetting, Device, AdvanceSetting)

struct SetConfigData {
    std::string Device;
    driver::ConfigData Config;
};
TELVIK_RECORD(SetConfigData, Device, Config)

struct SetLEDEffect {
    std::string Device;
    // Its BLMode picks the path: 100 goes to the device as it is, while 105 starts the music
    // lighting and the device is sent a copy with mode 31.
    driver::LEDEffect LEDEffect;
};
TELVIK_RECORD(SetLEDEffect, Device, LEDEffect)

struct SetCustomLE {
    std::string Device;
    driver::List<driver::LEDDefine> CustomLE;
};
TELVIK_RECORD(SetCustomLE, Device, CustomLE)

struct UpgradeFireware {
    std::string Device;
    std::string ModelID;
};
TELVIK_RECORD(UpgradeFireware, Device, ModelID)

struct SaveAppConfig {
    store::AppConfig Config;
};
TELVIK_RECORD(SaveAppConfig, Config)

struct ModelID {
    std::string ModelID;
};
TELVIK_RECORD(ModelID, ModelID)

struct SetProfile {
    std::string ModelID;
    driver::Profile Profile;
};
TELVIK_RECORD(SetProfile, ModelID, Profile)

struct ImportProfile {
    std::string ModelID;
    std::string Path;
};
TELVIK_RECORD(ImportProfile, ModelID, Path)

struct ExportProfile {
    std::string ModelID;
    driver::Profile Profile;
    std::string Path;
};
TELVIK_RECORD(ExportProfile, ModelID, Profile, Path)

struct SetKeyDefine {
    std::string Device;
    driver::Profile Profile;
};
TELVIK_RECORD(SetKeyDefine, Device, Profile)

struct Category {
    // Used to add a category, to delete one and to list its macros.
    std::string Category;
};
TELVIK_RECORD(Category, Category)

struct Macro {
    std::string Category;
    std::string Name;
};
TELVIK_RECORD(Macro, Category, Name)

struct SaveMacro {
    std::string Category;
    std::string Name;
    driver::Macrofile Macrofile;
};
TELVIK_RECORD(SaveMacro, Category, Name, Macrofile)

struct Path {
    std::string Path;
};
TELVIK_RECORD(Path, Path)

struct ExportMacro {
    // No category is needed, since the macro itself travels in the request.
    std::string Name;
    driver::Macrofile Macrofile;
    std::string Path;
};
TELVIK_RECORD(ExportMacro, Name, Macrofile, Path)

struct SetSystemConfig {
    platform::SystemConfig Config;
};
TELVIK_RECORD(SetSystemConfig, Config)

}  // namespace payload

}  // namespace telvik::app
