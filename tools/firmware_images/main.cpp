// Writes the shipped firmware images from the model list:
//     telvik_firmware_images <modellist.json> <resources folder>
// For every mouse, keyboard and receiver entry that ships an image, the file
// <resources folder>/app/device/<ModelID>/data/firmware.bin carries the entry's FWID and
// FWVersion. The bare entry of a FWID whose variants have entries of their own ships none:
// each variant ships its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/firmware_images/firmware_image.hpp"

namespace fs = std::filesystem;
using telvik::tools::FirmwareIdentity;

namespace {

bool parseNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text.c_str(), &end, 16);
    return errno == 0 && end && *end == '\0' && out <= max;
}

int fail(const std::string& message) {
    std::cerr << "telvik_firmware_images: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: telvik_firmware_images <modellist.json> <resources folder>");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + argv[1]);
    nlohmann::json list;
    try {
        list = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        return fail(std::string(argv[1]) + ": " + e.what());
    }
    if (!list.is_array()) return fail("the model list is not an array");

    // A ModelID names a folder: 0x and eight hex digits, optionally a dash and a tag.
    const std::regex modelID("0x[0-9A-F]{8}(-[A-Za-z0-9]+)?");
    std::set<std::string> variantFWIDs;
    for (const auto& m : list)
        if (m.is_object() && m.value("ModelID", "").find('-') != std::string::npos) variantFWIDs.insert(m.value("FWID", ""));

    int written = 0;
    for (const auto& m : list) {
        if (!m.is_object()) return fail("a model list entry is not an object");
        const std::string id = m.value("ModelID", ""), type = m.value("Type", "");
        const std::string fwid = m.value("FWID", ""), version = m.value("FWVersion", "");
        if (!std::regex_match(id, modelID)) return fail("bad ModelID \"" + id + "\"");
        auto family = telvik::tools::firmwareFamilyFromType(type);
        if (!family) return fail(id + ": unknown Type \"" + type + "\"");
        unsigned long long f = 0, v = 0;
        if (!parseNumber(fwid, 0xFFFFFFFFull, f)) return fail(id + ": bad FWID \"" + fwid + "\"");
        if (!parseNumber(version, 0xFFFFull, v)) return fail(id + ": bad FWVersion \"" + version + "\"");
        if (id.find('-') == std::string::npos && variantFWIDs.count(fwid)) continue;  // bare variant entry

        auto image = telvik::tools::makeFirmwareImage(
            *family, FirmwareIdentity{static_cast<std::uint32_t>(f), static_cast<std::uint16_t>(v)});
        fs::path out = fs::path(argv[2]) / "app" / "device" / id / "data" / "firmware.bin";
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        if (ec) return fail("cannot create " + out.parent_path().string() + ": " + ec.message());
        std::ofstream o(out, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!o.flush()) return fail("cannot write " + out.string());
        ++written;
    }
    std::cout << "telvik_firmware_images: " << written << " images\n";
    return 0;
}
