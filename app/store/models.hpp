// The device description files in <data folder>/resources/app/device/<ModelID>/ and the
// model list. Every function that builds a path validates the ModelID first
// (isValidModelID) and reports absence for anything else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/records.hpp"

namespace telvik::app::store {

// The back end's view of config.json: only the sensor table.
struct ModelConfig {
    std::shared_ptr<driver::SensorInfo> SensorInfo;  // absent when the key is missing
};
TELVIK_RECORD(ModelConfig, SensorInfo)

// One entry of resources/app/device/modellist.json, as written there.
struct Model {
    std::string ModelID;
    std::string Name;
    std::string Type;       // "Mouse", "Keyboard" or "Dongle"
    std::string FWID;       // "0x00710004"
    std::string FWVersion;  // "0x0102"
};
TELVIK_RECORD(Model, ModelID, Name, Type, FWID, FWVersion)

// <dataFolder>/resources/app/device
std::filesystem::path getDeviceFolder(const std::filesystem::path& dataFolder);

// .../device/<ModelID>/config.json; absent for an invalid ModelID.
std::optional<std::filesystem::path> getModelConfigPath(const std::filesystem::path& dataFolder, std::string_view modelID);
// Absent when the ModelID is invalid or the file cannot be read or parsed.
std::optional<ModelConfig> getModelConfig(const std::filesystem::path& dataFolder, std::string_view modelID);

// .../device/<ModelID>/data/ledmap.json; absent for an invalid ModelID.
std::optional<std::filesystem::path> getLEDMapPath(const std::filesystem::path& dataFolder, std::string_view modelID);
// Absent when the ModelID is invalid or the file cannot be read or parsed.
std::optional<driver::LEDMap> getLEDMap(const std::filesystem::path& dataFolder, std::string_view modelID);

// .../device/<ModelID>/data/firmware.bin (whether it exists is the caller's check); absent
// for an invalid ModelID.
std::optional<std::filesystem::path> getFirmwarePath(const std::filesystem::path& dataFolder, std::string_view modelID);

// .../device/modellist.json read whole; absent when unreadable or unparsable.
std::optional<std::vector<Model>> getModelList(const std::filesystem::path& dataFolder);
// The device manager's form: FWID (at most 32 bits) and FWVersion (at most 16 bits) parsed
// with the base taken from the prefix ("0x" hexadecimal, "0" octal, else decimal); a
// number that does not parse or does not fit gives 0.
driver::Model toDriverModel(const Model& m);
std::vector<driver::Model> toDriverModels(const std::vector<Model>& list);

}  // namespace telvik::app::store
