/*
 * Turns a ModelID into paths below the device folder, reads the description files found there, and
 * converts model list entries into the device manager's form. Paths that contain a ModelID come
 * from modelFolder, so the check precedes the joining, and the readers accept its optional result,
 * which makes an invalid ID and an unreadable file look the same to the caller. Nothing is cached:
 * each read goes to the disk again.
 */
#include "app/store/models.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "app/store/model_id.hpp"
#include "app/store/record_file.hpp"

namespace telvik::app::store {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> modelFolder(const fs::path& dataFolder, std::string_view modelID) {
    if (!isValidModelID(modelID)) return std::nullopt;
    return getDeviceFolder(dataFolder) / std::string(modelID);
}

template <class T>
std::optional<T> readDescription(const std::optional<fs::path>& path) {
    if (!path) return std::nullopt;
    return readRecord<T>(*path, FileKind::Description);
}

// Unsigned number with the base from its prefix; 0 when it does not parse or exceeds max.
std::uint64_t parseNumber(const std::string& s, std::uint64_t max) {
    // strtoull would skip a leading space and accept a sign, turning "-1" into a huge value, so
    // these are refused up front.
    if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return 0;
    std::string digits = s;
    int base = 10;
    // The prefix is cut off and the base passed explicitly: "0x0102" becomes "0102" in base 16,
    // which is 258, and "010" becomes "10" in base 8, which is 8. A lone "0" is too short for
    // either branch and stays decimal.
    if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        digits = digits.substr(1);
    }
    if (digits.empty()) return 0;
    // Cutting the prefix can expose a new sign or space, as in "0x-1", which strtoull would
    // accept.
    for (char c : digits)
        if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
    // strtoull reports overflow through errno but does not clear it on success, so a stale value
    // would reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(digits.c_str(), &end, base);
    // An early end means a character outside the base, such as the "8" of "08".
    if (errno != 0 || end != digits.c_str() + digits.size() || v > max) return 0;
    return v;
}

}  // namespace

fs::path getDeviceFolder(const fs::path& dataFolder) { return dataFolder / "resources" / "app" / "device"; }

std::optional<fs::path> getModelConfigPath(const fs::path& dataFolder, std::string_view modelID) {
    auto folder = modelFolder(dataFolder, modelID);
    if (!folder) return std::nullopt;
    return *folder / "config.json";
}

std::optional<ModelConfig> getModelConfig(const fs::path& dataFolder, std::string_view modelID) {
    return readDescription<ModelConfig>(getModelConfigPath(dataFolder, modelID));
}

std::optional<fs::path> getLEDMapPath(const fs::path& dataFolder, std::string_view modelID) {
    auto folder = modelFolder(dataFolder, modelID);
    if (!folder) return std::nullopt;
    return *folder / "data" / "ledmap.json";
}

std::optional<driver::LEDMap> getLEDMap(const fs::path& dataFolder, std::string_view modelID) {
    return readDescription<driver::LEDMap>(getLEDMapPath(dataFolder, modelID));
}

std::optional<fs::path> getFirmwarePath(const fs::path& dataFolder, std::string_view modelID) {
    auto folder = modelFolder(dataFolder, modelID);
    if (!folder) return std::nullopt;
    return *folder / "data" / "firmware.bin";
}

std::optional<std::vector<Model>> getModelList(const fs::path& dataFolder) {
    // The ModelIDs inside the list are not checked here; that happens when one is used to build a
    // path.
    return readRecord<std::vector<Model>>(getDeviceFolder(dataFolder) / "modellist.json", FileKind::ModelList);
}

driver::Model toDriverModel(const Model& m) {
    driver::Model d;
    d.ModelID = m.ModelID;
    d.Name = m.Name;
    d.Type = m.Type;
    // The limit passed to parseNumber makes the narrowing cast lossless: an FWVersion of "0x10000"
    // gives 0 by exceeding 65535, not by losing its upper bits.
    d.FWID = static_cast<std::uint32_t>(parseNumber(m.FWID, std::numeric_limits<std::uint32_t>::max()));
    d.FWVersion = static_cast<std::uint16_t>(parseNumber(m.FWVersion, std::numeric_limits<std::uint16_t>::max()));
    return d;
}

std::vector<driver::Model> toDriverModels(const std::vector<Model>& list) {
    std::vector<driver::Model> out;
    out.reserve(list.size());
    for (const Model& m : list) out.push_back(toDriverModel(m));
    return out;
}

}  // namespace telvik::app::store
