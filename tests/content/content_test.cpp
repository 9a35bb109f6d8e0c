// The shipped content, checked the way a release is checked: the model list and every
// model's description files decode with the back end's record codec and agree with each
// other, the language files have the same keys, the firmware images carry their models'
// identities, and every picture the pages name is there.
//
// The files are read from the program's embedded asset table, which holds resources/ of the
// repository and the tree the build generates (rendered pictures, the icon, firmware images).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/assets.hpp"
#include "codec/record_reader.hpp"
#include "driver/dongle/dongle_sensors.hpp"
#include "driver/macro_keys.hpp"
#include "driver/records.hpp"
#include "tools/firmware_images/firmware_image.hpp"

namespace fs = std::filesystem;
using namespace telvik::driver;
using telvik::driver::codec::fromJSON;
using telvik::tools::FirmwareFamily;

namespace content_records {

// The model list as the file writes it: numbers as 0x texts.
struct ModelEntry {
    // Names the model's folder under app/device. The first ten characters are the FWID; a variant
    // adds a dash and a suffix, so several entries can share one FWID while each ModelID stays
    // unique.
    std::string ModelID;
    std::string Name;
    std::string Type;
    // Kept as text so that the tests can check the written form as well as the number; parseHex
    // converts it wherever a value is compared.
    std::string FWID;
    // Must be six characters, as in 0x0502. Entries that share a FWID must agree in the low byte,
    // here 0x02, while the high byte may differ.
    std::string FWVersion;
};
TELVIK_RECORD(ModelEntry, ModelID, Name, Type, FWID, FWVersion)

struct LETableEntry {
    std::string Name;
    std::string Lang;
    // Optional, so that a number absent from the file can be told from a written zero. The config
    // test insists on Value but checks Config and FullColor only where they are present.
    std::optional<std::int64_t> Value;
    std::optional<std::int64_t> Config;
    std::optional<std::int64_t> FullColor;
};
TELVIK_RECORD(LETableEntry, Name, Lang, Value, Config, FullColor)

struct AdvanceFlags {
    std::optional<bool> SilentAltitude;
    std::optional<bool> UltralowDelay;
};
TELVIK_RECORD(AdvanceFlags, SilentAltitude, UltralowDelay)

// config.json as the pages read it (the back end reads only SensorInfo).
struct ModelConfigFile {
    List<LETableEntry> LETable;
    // The type needs its full namespace because the member has the same name: inside the struct a
    // plain SensorInfo would change its meaning from the type to the member, which C++ does not
    // allow.
    std::shared_ptr<telvik::driver::SensorInfo> SensorInfo;
    // The tests look only at whether this record is present: a mouse must have it and a bare
    // variant entry must not. The flags inside are decoded but not compared.
    std::shared_ptr<AdvanceFlags> Advance;
    std::optional<std::string> AspectRatio;
};
TELVIK_RECORD(ModelConfigFile, LETable, SensorInfo, Advance, AspectRatio)

struct KeyPosition {
    // Position and size are in units of the 1200-wide canvas, not in pixels of a rendered picture,
    // so one key map serves both the normal and the @2x layers.
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
};
TELVIK_RECORD(KeyPosition, Left, Top, Width, Height)

struct KeyMapEntry {
    std::string KeyName;
    std::string Show;
    // The key number that ties the files together: a profile layer assigns keys by the same number
    // in its Index. It must be unique in a key map and lie in 0..119 for a keyboard or 0..11 for a
    // mouse.
    std::optional<std::int64_t> LogicCode;
    // For a keyboard this is the Value of the key's LED in ledmap.json. The value -1 marks a key
    // without a location; it may occur more than once, and such a mouse button gets no marker
    // picture.
    std::optional<std::int64_t> LocationCode;
    std::shared_ptr<KeyPosition> Position;
};
TELVIK_RECORD(KeyMapEntry, KeyName, Show, LogicCode, LocationCode, Position)

}  // namespace content_records

using namespace content_records;

namespace {

// The source tree on disk, used only where a test has to walk folders. Checks of single files go
// through the embedded table instead, so that they see what is built into the program.
const fs::path kResources = fs::path(TELVIK_SOURCE_DIR) / "resources";

// A name relative to resources/ ("app/device/modellist.json") in the embedded table.
bool embedded(const std::string& name) { return telvik::app::AssetInfo("resources/" + name).ok(); }

// Gives the whole content of an embedded file, or nothing if the table has no such name. An empty
// file therefore differs from a missing one, and the caller decides whether a missing one is a
// failure.
std::optional<std::string> readResource(const std::string& name) {
    auto a = telvik::app::Asset("resources/" + name);
    if (!a.ok()) return std::nullopt;
    // The explicit move is needed because a.value is a member of a local object, not a local
    // itself; a plain return would copy the whole file.
    return std::move(a.value);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// text rather than an error, so the folder scans that use this would find no names in it.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads and decodes in one step. Both failures are recorded without stopping the test, and the
// caller then gets a default or partly filled value. Callers must therefore check optional and
// pointer members before they dereference them.
template <class T>
T decodeResource(const std::string& name) {
    T v{};
    auto text = readResource(name);
    if (!text) {
        ADD_FAILURE() << name << " is missing";
        return v;
    }
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    auto status = fromJSON(*text, v);
    EXPECT_TRUE(status.ok()) << name << ": " << status.message();
    return v;
}

// Turns a text such as 0x0502 into 1282. A wrong form is recorded first; the conversion still runs
// and throws if there are no digits to read or the number exceeds 64 bits, which ends the calling
// test as failed.
std::uint64_t parseHex(const std::string& text) {
    EXPECT_TRUE(std::regex_match(text, std::regex("0x[0-9A-Fa-f]+"))) << text;
    return std::stoull(text, nullptr, 16);
}

// Decodes the list afresh on each call and keeps the file's order, which the variant rules depend
// on. Tests that keep pointers to entries must hold on to the returned vector.
std::vector<ModelEntry> modelList() {
    return decodeResource<std::vector<ModelEntry>>("app/device/modellist.json");
}

std::string modelDir(const ModelEntry& m) { return "app/device/" + m.ModelID + "/"; }

// The bare entry of a FWID whose variants have entries of their own: only a picture and an
// empty description, standing for the choice of a variant.
bool isBareVariantEntry(const ModelEntry& m, const std::vector<ModelEntry>& all) {
    // A ModelID with a dash is itself a variant, so it can never be the bare entry.
    if (m.ModelID.find('-') != std::string::npos) return false;
    // A ModelID without a dash is bare only if some other entry has the same FWID and a dash. A
    // model such as 0x00710004, whose FWID is listed once, fails this test and is treated as a
    // full model with all its files.
    return std::any_of(all.begin(), all.end(), [&](const ModelEntry& o) {
        return o.FWID == m.FWID && o.ModelID.find('-') != std::string::npos;
    });
}

// Maps the Type text to the family that decides the image layout and size limit. An unknown Type
// is recorded as a failure, and Mouse is returned only so that the caller has a value to go on
// with.
FirmwareFamily familyOf(const ModelEntry& m) {
    auto f = telvik::tools::firmwareFamilyFromType(m.Type);
    EXPECT_TRUE(f.has_value()) << m.ModelID << " has Type " << m.Type;
    return f.value_or(FirmwareFamily::Mouse);
}

// ---- language files ---------------------------------------------------------------------

struct LanguageFile {
    // Keeps every entry, repeated keys included, so that two files can be compared line by line.
    // The map beside it answers lookups by key and keeps the first text of a repeated key.
    std::vector<std::pair<std::string, std::string>> entries;  // in file order
    std::map<std::string, std::string> byKey;
};

// Reads a shipped language file and checks its form on the way: UTF-8 without a byte-order
// mark, CR LF line ends, "key = value" entries, empty lines between groups.
LanguageFile readLanguage(const std::string& name) {
    LanguageFile lf;
    auto text = readResource(name);
    if (!text) {
        ADD_FAILURE() << name << " is missing";
        return lf;
    }
    // A search backwards from position 0 can only match at the start, so this is a prefix test: 0
    // means that the text begins with the three bytes of the mark.
    EXPECT_NE(text->rfind("\xEF\xBB\xBF", 0), 0u) << name << " starts with a byte-order mark";
    std::size_t pos = 0, lineNo = 0;
    while (pos < text->size()) {
        std::size_t lf_ = text->find('\n', pos);
        // Without a further line feed the rest of the text is the last line, and pos then moves to
        // the end so that the loop stops. Otherwise pos moves past the line feed.
        std::string line = text->substr(pos, lf_ == std::string::npos ? std::string::npos : lf_ - pos);
        pos = lf_ == std::string::npos ? text->size() : lf_ + 1;
        ++lineNo;
        if (lf_ != std::string::npos) {
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << name << ":" << lineNo << " does not end with CR LF";
            // The carriage return has to go before the empty-line test below; a blank line would
            // otherwise still hold one character and be reported as a malformed entry.
            if (!line.empty() && line.back() == '\r') line.pop_back();
        }
        if (line.empty()) continue;
        // The first " = " splits the line. For "tray_menu_exit = Exit" it is found at 14, so the
        // key is the first 14 characters and the text starts at 17.
        std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            ADD_FAILURE() << name << ":" << lineNo << " is not \"key = value\": " << line;
            continue;
        }
        std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        // Keys are lower-case words or digits joined by single underscores: kb_layer_1 passes,
        // while a leading, trailing or doubled underscore fails.
        EXPECT_TRUE(std::regex_match(key, std::regex("[a-z0-9]+(_[a-z0-9]+)*"))) << name << ":" << lineNo << " key " << key;
        EXPECT_EQ(value.find('='), std::string::npos) << name << ":" << lineNo << " value holds \"=\": " << value;
        EXPECT_FALSE(value.empty()) << name << ":" << lineNo << " " << key << " has no text";
        // Position 0 means that the text starts with neither a space nor a tab. An extra blank
        // after the separator would otherwise become part of the text shown.
        EXPECT_EQ(value.find_first_not_of(" \t"), 0u) << name << ":" << lineNo;
        // emplace does not overwrite, so a repeated key keeps its first text here while both lines
        // still go into entries.
        EXPECT_TRUE(lf.byKey.emplace(key, value).second) << name << ": " << key << " appears twice";
        lf.entries.emplace_back(key, value);
    }
    return lf;
}

// Read once, on first use, and shared by the tests. Failures in the file's form are thus reported
// only by whichever test asks for it first in a run.
const LanguageFile& english() {
    static const LanguageFile lf = readLanguage("app/res/lang/zqvui_en.zqvl");
    return lf;
}

// ---- pictures ---------------------------------------------------------------------------

struct PngSize {
    std::uint32_t width = 0, height = 0;
};

// Reads the size from the header alone and does not decode the picture: 8 signature bytes, a
// 4-byte chunk length, the name IHDR at 12, the width at 16 and the height at 20. Nothing is
// returned for a missing, short or different file.
std::optional<PngSize> pngSize(const std::string& name) {
    auto bytes = readResource(name);
    // The length test has to come first: the comparisons and the byte reads below reach up to byte
    // 23.
    if (!bytes || bytes->size() < 24 || bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes->compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    // PNG stores numbers with the highest byte first, so 00 00 03 2A is 810. Each char goes
    // through uint8_t before it is widened, since a signed char of 0x80 or more would otherwise
    // spread its sign over the upper bits.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t((*bytes)[at])) << 24) | (std::uint32_t(std::uint8_t((*bytes)[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t((*bytes)[at + 2])) << 8) | std::uint32_t(std::uint8_t((*bytes)[at + 3]));
    };
    return PngSize{be32(16), be32(20)};
}

// Records a failure and returns, so one run lists all the pictures that are missing. The second
// argument tells the reader who needs the picture.
void expectPicture(const std::string& name, const std::string& why) {
    auto size = pngSize(name);
    EXPECT_TRUE(size && size->width > 0 && size->height > 0) << name << " (" << why << ") is missing or not a PNG";
}

// An image button names its normal picture "<name>_1.png"; the UI kit swaps the digit for
// hover (2), pressed (3), disabled (4) and active (5).
void expectPictureOrFamily(const std::string& name, const std::string& why) {
    // The named picture is checked in any case; the other four states follow only for a name that
    // ends in "_1.png". "logo_1.png" brings in logo_2 to logo_5, while the button marker
    // "mouse/1.png" has no underscore before its digit and stands alone.
    expectPicture(name, why);
    static const std::regex family("(.*)_1\\.png");
    std::smatch m;
    if (std::regex_match(name, m, family))
        for (int state = 2; state <= 5; ++state) expectPicture(m[1].str() + "_" + std::to_string(state) + ".png", why);
}

}  // namespace

// ---- the model list ---------------------------------------------------------------------

TEST(Content, ModelListHasTheShippedModels) {
    auto models = modelList();
    // A count that differs ends the test here, before the more detailed comparisons. Adding a
    // model means updating this number and the lists below.
    ASSERT_EQ(models.size(), 12u);
    std::map<std::string, std::vector<std::string>> byType;
    std::set<std::string> ids;
    const std::regex idForm("0x[0-9A-F]{8}(-[A-Za-z0-9]+)?");
    for (const auto& m : models) {
        // Adds the model's ID to any failure message raised in this pass of the loop, so the
        // checks below need not name the model.
        SCOPED_TRACE(m.ModelID);
        EXPECT_TRUE(std::regex_match(m.ModelID, idForm));
        EXPECT_TRUE(ids.insert(m.ModelID).second) << "ModelID listed twice";
        EXPECT_FALSE(m.Name.empty());
        // Ten characters are "0x" and eight digits, which leaves out a variant's suffix.
        EXPECT_EQ(m.ModelID.substr(0, 10), m.FWID) << "the folder name starts with the FWID";
        EXPECT_LE(parseHex(m.FWID), 0xFFFFFFFFu);
        EXPECT_LE(parseHex(m.FWVersion), 0xFFFFu);
        // Together with the limit above this demands exactly four digits: 0x502 has the same value
        // as 0x0502 but is rejected.
        EXPECT_EQ(m.FWVersion.size(), 6u);
        byType[m.Type].push_back(m.FWID);
    }
    // Looking up a type that is not in the list adds an empty group, so a missing type shows as a
    // difference here. The final size check then catches a type beyond these three.
    EXPECT_EQ(byType["Keyboard"], (std::vector<std::string>{"0x00960025"}));
    // 0x00710012 stands three times, for the bare entry and its two variants. The comparison
    // includes the order of the list.
    EXPECT_EQ(byType["Mouse"], (std::vector<std::string>{"0x00710004", "0x00710036", "0x00710012", "0x00710012",
                                                         "0x00710012", "0x00710106", "0x00710107", "0x00710101",
                                                         "0x00710102"}));
    EXPECT_EQ(byType["Dongle"], (std::vector<std::string>{"0x01660003", "0x01660004"}));
    EXPECT_EQ(byType.size(), 3u);
}

// A device of a FWID with variants cannot tell its variant: the manager lists it under the
// first entry of that FWID whose version has the device's low byte, which must be the bare
// entry, and the user then picks a variant.
TEST(Content, VariantsShareTheBareEntrysVariantCode) {
    auto models = modelList();
    // The pointers refer into models, which must stay unchanged while this map is in use. Within
    // each group they keep the list's order, so front() is the entry that comes first in the file.
    std::map<std::string, std::vector<const ModelEntry*>> byFWID;
    for (const auto& m : models) byFWID[m.FWID].push_back(&m);
    int families = 0;
    for (const auto& [fwid, entries] : byFWID) {
        if (entries.size() == 1) continue;
        ++families;
        SCOPED_TRACE(fwid);
        EXPECT_EQ(entries.front()->ModelID, fwid) << "the bare entry comes first";
        EXPECT_EQ(entries.size(), 3u);
        for (const auto* e : entries) {
            // The mask leaves the low byte: for 0x0502 that is 0x02. The high byte is free to
            // differ between the entries.
            EXPECT_EQ(parseHex(e->FWVersion) & 0xFF, parseHex(entries.front()->FWVersion) & 0xFF) << e->ModelID;
            if (e != entries.front()) {
                EXPECT_EQ(e->ModelID.rfind(fwid + "-", 0), 0u);
            }
        }
    }
    // Also guards the loop itself, which would pass without checking anything if no FWID had more
    // than one entry.
    EXPECT_EQ(families, 1);
}

// ---- the description folders ------------------------------------------------------------

TEST(Content, EveryModelHasItsFolderAndFiles) {
    auto models = modelList();
    for (const auto& m : models) {
        SCOPED_TRACE(m.ModelID);
        const std::string dir = modelDir(m);
        std::vector<std::string> expected, absent;
        if (m.Type == "Dongle") {
            expected = {"data/firmware.bin"};
            // Files that must not be there are tested too, so a description file left in a
            // receiver's folder fails the test.
            absent = {"config.json", "device.png", "data/keymap.json", "data/profile.json"};
        } else if (isBareVariantEntry(m, models)) {
            expected = {"config.json", "device.png"};
            absent = {"data/keymap.json", "data/profile.json", "data/firmware.bin", "img/device_outline.png"};
            // Compared byte for byte, final newline included. A missing file becomes an empty
            // text, which differs as well.
            EXPECT_EQ(readResource(dir + "config.json").value_or(""), "{}\n");
        } else {
            expected = {"config.json", "data/keymap.json", "data/profile.json", "data/firmware.bin", "device.png",
                        "img/device_outline.png", "img/device_panel.png", "img/device_keycap.png"};
            if (m.Type == "Keyboard") expected.push_back("data/ledmap.json");
            else absent.push_back("data/ledmap.json");
        }
        for (const auto& f : expected) EXPECT_TRUE(embedded(dir + f)) << f << " is missing";
        for (const auto& f : absent) EXPECT_FALSE(embedded(dir + f)) << f << " should not ship";
    }
}

TEST(Content, ConfigsDecodeAndNameTheirEffectsWithLanguageKeys) {
    auto models = modelList();
    const auto& en = english();
    for (const auto& m : models) {
        if (m.Type == "Dongle") continue;
        SCOPED_TRACE(m.ModelID);
        auto cfg = decodeResource<ModelConfigFile>(modelDir(m) + "config.json");
        if (isBareVariantEntry(m, models)) {
            // All three come from an empty object, so none of them may be set; a bare entry
            // describes nothing itself.
            EXPECT_FALSE(cfg.LETable || cfg.SensorInfo || cfg.Advance);
            continue;
        }
        // A failed ASSERT returns from the whole test, so the models after this one go unchecked
        // in that run. It is used where the code below would dereference a missing value.
        ASSERT_TRUE(cfg.LETable.has_value());
        std::set<std::int64_t> values;
        std::vector<std::string> langs;
        for (const auto& e : *cfg.LETable) {
            ASSERT_TRUE(e.Value.has_value()) << e.Name;
            EXPECT_TRUE(values.insert(*e.Value).second) << "effect value " << *e.Value << " twice";
            EXPECT_TRUE(en.byKey.count(e.Lang)) << e.Lang << " is not a language key";
            EXPECT_FALSE(e.Name.empty());
            if (e.Config) {
                EXPECT_TRUE(*e.Config >= 0 && *e.Config <= 15) << e.Name;
            }
            if (e.FullColor) {
                // The field is either left out or 1; a written 0 is rejected.
                EXPECT_EQ(*e.FullColor, 1) << e.Name;
            }
            langs.push_back(e.Lang);
        }
        EXPECT_FALSE(cfg.AspectRatio.has_value()) << "the pages' default aspect ratios fit the pictures";
        if (m.Type == "Mouse") {
            // Compares the names in file order, so a reordered effect fails even when all six are
            // present.
            EXPECT_EQ(langs, (std::vector<std::string>{"mouse_le_0", "mouse_le_1", "mouse_le_2", "mouse_le_3",
                                                       "mouse_le_4", "mouse_le_5"}));
            for (auto v : values) EXPECT_LT(v, 32) << "mice take 5-bit effect numbers";
            EXPECT_TRUE(cfg.SensorInfo) << "a mouse needs its sensor table";
            EXPECT_TRUE(cfg.Advance);
        } else {
            // Builds the keyboard's 27 names in order: kb_le_0 to kb_le_15, then the custom
            // effect, then ten music effects.
            std::vector<std::string> want;
            for (int i = 0; i <= 15; ++i) want.push_back("kb_le_" + std::to_string(i));
            want.push_back("kb_le_custom");
            for (int i = 1; i <= 10; ++i) want.push_back("kb_le_music" + std::to_string(i));
            EXPECT_EQ(langs, want);
            for (std::size_t i = 0; i < cfg.LETable->size(); ++i) {
                const auto& e = (*cfg.LETable)[i];
                // The prefix has 11 characters, so the rest is the music number: kb_le_music3 must
                // have the value 103, and kb_le_music10 must have 110. The custom effect takes the
                // other branch and stays below 31.
                if (e.Lang.rfind("kb_le_music", 0) == 0)
                    EXPECT_EQ(*e.Value, 101 + std::stoi(e.Lang.substr(11)) - 1) << e.Lang;
                else
                    EXPECT_LT(*e.Value, 31) << e.Lang << ": 31 is the music frame mode, above 31 does not fit";
            }
            EXPECT_FALSE(cfg.SensorInfo);
        }
    }
}

// The wireless mouse reports its sensor by number and the program looks the table up in the
// receiver's built-in sensor table; the description file of each mouse carries the same table
// so that the pages show the same stages wired and wireless.
TEST(Content, MouseSensorTablesMatchTheWirelessSensorTable) {
    // Held for the whole test because row below is a plain pointer to a sensor taken from this
    // table.
    const auto wireless = telvik::driver::dongle::wirelessSensorTable();
    auto models = modelList();
    for (const auto& m : models) {
        if (m.Type != "Mouse" || isBareVariantEntry(m, models)) continue;
        SCOPED_TRACE(m.ModelID);
        auto cfg = decodeResource<ModelConfigFile>(modelDir(m) + "config.json");
        ASSERT_TRUE(cfg.SensorInfo && cfg.SensorInfo->DPIs);
        // Found by name, as the description file is matched on the sensor's name and not its
        // number. The search does not stop at a match, so the last row with that name would be the
        // one compared.
        const telvik::driver::SensorInfo* row = nullptr;
        for (const auto& [id, sensor] : wireless)
            if (sensor->Name == cfg.SensorInfo->Name) row = sensor.get();
        ASSERT_NE(row, nullptr) << cfg.SensorInfo->Name << " is not in the wireless sensor table";
        ASSERT_TRUE(row->DPIs);
        const auto& dpis = *cfg.SensorInfo->DPIs;
        // Both lists are read with the same index below, so a difference in length has to end the
        // test first.
        ASSERT_EQ(dpis.size(), row->DPIs->size());
        for (std::size_t i = 0; i < dpis.size(); ++i) {
            EXPECT_EQ(dpis[i].Level, (*row->DPIs)[i].Level);
            EXPECT_EQ(dpis[i].DPI, (*row->DPIs)[i].DPI);
            EXPECT_EQ(dpis[i].Value, (*row->DPIs)[i].Value);
        }
    }
}

TEST(Content, KeyMapsFitTheirDevicesAndPictures) {
    auto models = modelList();
    for (const auto& m : models) {
        if (m.Type == "Dongle" || isBareVariantEntry(m, models)) continue;
        SCOPED_TRACE(m.ModelID);
        const bool keyboard = m.Type == "Keyboard";
        auto keymap = decodeResource<std::vector<KeyMapEntry>>(modelDir(m) + "data/keymap.json");
        ASSERT_FALSE(keymap.empty());
        // The key map's positions lie on a 1200-unit canvas (1200 x 578 for keyboards, 1200 x
        // 1000 for mice, the pages' aspect ratio); each layer is rendered at the width its page
        // shows it (the data-width of its #device) and at twice that for HiDPI monitors.
        const unsigned shown = keyboard ? 810u : 540u;
        const double canvasHeight = keyboard ? 578.0 : 1000.0;
        // Ties the width used here to the page's markup. If a page changes its data-width, this
        // fails until the number above and the rendered layers follow.
        EXPECT_NE(readResource(keyboard ? "app/keyboard.html" : "app/mouse.html")
                      .value_or("")
                      .find("id=\"device\" class=\"device\" data-width=\"" + std::to_string(shown) + "\""),
                  std::string::npos);
        for (const char* layer : {"keycap", "outline", "panel"}) {
            for (unsigned scale : {1u, 2u}) {
                const std::string name = std::string("img/device_") + layer + (scale == 2 ? "@2x" : "") + ".png";
                auto s = pngSize(modelDir(m) + name);
                ASSERT_TRUE(s) << name;
                EXPECT_EQ(s->width, shown * scale) << name;
                // The height follows from the canvas: 810 * 578 / 1200 is 390.15 for a keyboard
                // and 540 * 1000 / 1200 is 450 for a mouse, doubled for @2x. The tolerance of one
                // pixel allows for rounding to whole pixels.
                EXPECT_NEAR(double(s->height), shown * scale * canvasHeight / 1200, 1.0) << name;
            }
        }

        std::set<std::int64_t> logic, location;
        std::optional<LEDMap> ledmap;
        std::set<std::int64_t> leds;
        if (keyboard) {
            ledmap = decodeResource<LEDMap>(modelDir(m) + "data/ledmap.json");
            // Without an LEDSet the set stays empty, and each key then fails the LED check below
            // instead of being passed over.
            if (ledmap->LEDSet)
                for (const auto& l : *ledmap->LEDSet) leds.insert(l.Value);
        }
        for (const auto& k : keymap) {
            SCOPED_TRACE(k.KeyName);
            ASSERT_TRUE(k.LogicCode && k.LocationCode && k.Position);
            EXPECT_GE(*k.LogicCode, 0);
            EXPECT_LE(*k.LogicCode, keyboard ? 119 : 11);
            EXPECT_TRUE(logic.insert(*k.LogicCode).second) << "key number " << *k.LogicCode << " twice";
            // Keys without a location all carry -1, so only real locations have to be unique. For
            // a keyboard the LED check below still applies to -1.
            if (*k.LocationCode != -1) {
                EXPECT_TRUE(location.insert(*k.LocationCode).second);
            }
            if (keyboard) {
                EXPECT_TRUE(leds.count(*k.LocationCode)) << "location " << *k.LocationCode << " has no LED";
                // Fn is accepted by name alone; every other key must be known to the macro key
                // table, since the default profile's value is derived from that code.
                EXPECT_TRUE(k.KeyName == "Fn" || macroKeyCode(k.KeyName)) << "not a key code name";
            } else {
                // A mouse button has a language key as its KeyName, and Show must repeat the
                // English text of that key.
                EXPECT_TRUE(english().byKey.count(k.KeyName)) << "not a language key";
                // The count guards the lookup, because at() throws for an unknown key. The empty
                // text used instead lets the comparison run for the other buttons too.
                EXPECT_EQ(english().byKey.count(k.KeyName) ? english().byKey.at(k.KeyName) : "", k.Show);
            }
            const auto& p = *k.Position;
            // The right and bottom edges may touch the border: Left 1100 with Width 100 ends at
            // 1200 and fits, Width 101 does not. A width or height of 0 is rejected.
            EXPECT_TRUE(p.Left >= 0 && p.Top >= 0 && p.Width > 0 && p.Height > 0 &&
                        p.Left + p.Width <= 1200 && p.Top + p.Height <= std::int64_t(canvasHeight))
                << "position off the picture";
        }
    }
}

TEST(Content, KeyboardLedMapHoldsTheGrid) {
    auto ledmap = decodeResource<LEDMap>("app/device/0x00960025/data/ledmap.json");
    // Six rows of 18 make 108 cells, while LED numbers may go up to 119. A cell's place and its
    // LED number are separate numberings, as Esc shows with cell 0,0 and LED 5.
    EXPECT_EQ(ledmap.Rows, 6);
    EXPECT_EQ(ledmap.Cols, 18);
    ASSERT_TRUE(ledmap.LEDSet);
    std::set<std::pair<std::int64_t, std::int64_t>> cells;
    std::set<std::int64_t> values;
    // Finds an LED by its cell. The pointers refer into ledmap, which is not changed after this.
    std::map<std::pair<std::int64_t, std::int64_t>, const LEDConfig*> at;
    for (const auto& l : *ledmap.LEDSet) {
        EXPECT_TRUE(l.Row >= 0 && l.Row < ledmap.Rows && l.Col >= 0 && l.Col < ledmap.Cols) << l.Name;
        EXPECT_TRUE(cells.insert({l.Row, l.Col}).second) << l.Name << " shares its cell";
        EXPECT_TRUE(values.insert(l.Value).second) << l.Name << " shares its LED";
        EXPECT_TRUE(l.Value >= 0 && l.Value < 120) << l.Name;
        at[{l.Row, l.Col}] = &l;
    }
    // The music rings spread from row 2, column 7: the U key. Esc is LED 5.
    const auto u = at.find({2, 7}), esc = at.find({0, 0});
    // Checked before the iterator is used, since the end iterator must not be dereferenced.
    ASSERT_NE(u, at.end());
    EXPECT_EQ(u->second->Name, "U");
    ASSERT_NE(esc, at.end());
    EXPECT_EQ(esc->second->Name, "Esc");
    EXPECT_EQ(esc->second->Value, 5);
}

TEST(Content, DefaultProfilesCoverTheKeyMaps) {
    auto models = modelList();
    const std::regex code("0x[0-9A-F]{4}");
    for (const auto& m : models) {
        if (m.Type == "Dongle" || isBareVariantEntry(m, models)) continue;
        SCOPED_TRACE(m.ModelID);
        const bool keyboard = m.Type == "Keyboard";
        auto keymap = decodeResource<std::vector<KeyMapEntry>>(modelDir(m) + "data/keymap.json");
        auto profile = decodeResource<Profile>(modelDir(m) + "data/profile.json");
        EXPECT_EQ(profile.Version, 0u) << "a default key map carries no version";
        EXPECT_TRUE(profile.ModelID.empty());
        ASSERT_TRUE(profile.KeySet);
        // The loop below indexes four layers without a further check, so any other number has to
        // stop the test here.
        ASSERT_EQ(profile.KeySet->size(), 4u);
        std::set<std::uint64_t> keys;
        std::map<std::uint64_t, std::string> keyNames;
        for (const auto& k : keymap) {
            // A key without a LogicCode becomes the largest 64-bit number, so the gap shows up
            // when the keys are compared with a layer's indexes.
            keys.insert(std::uint64_t(k.LogicCode.value_or(-1)));
            keyNames[std::uint64_t(k.LogicCode.value_or(-1))] = k.KeyName;
        }
        for (std::size_t layer = 0; layer < 4; ++layer) {
            SCOPED_TRACE("layer " + std::to_string(layer));
            // Each layer is held behind a pointer or optional of its own, so a present KeySet does
            // not yet mean that this layer is there.
            ASSERT_TRUE((*profile.KeySet)[layer]);
            std::set<std::uint64_t> seen;
            int leftClicks = 0, disabled = 0;
            for (const auto& d : *(*profile.KeySet)[layer]) {
                EXPECT_TRUE(seen.insert(d.Index).second) << "key " << d.Index << " twice";
                // Four upper-case digits exactly. The special values below are compared as text,
                // so 0xffff would not be recognised as 0xFFFF.
                EXPECT_TRUE(std::regex_match(d.Value, code)) << d.Index << ": " << d.Value;
                EXPECT_FALSE(d.Show.empty());
                EXPECT_FALSE(d.Macro);
                if (d.Value == "0x4181") ++leftClicks;
                if (d.Value == "0xFFFF" || d.Value == "0x4830") ++disabled;
                if (keyboard) {
                    EXPECT_TRUE(d.Lang.empty()) << "keyboard entries carry no language key";
                    // An Index outside the key map gives an empty name here rather than an
                    // exception; the comparison of the two sets at the end of the layer reports
                    // it.
                    if (layer == 0 && keyNames[d.Index] != "Fn") {
                        auto usage = macroKeyCode(keyNames[d.Index]);
                        ASSERT_TRUE(usage) << keyNames[d.Index];
                        // The stored value is the macro key code with 0x2000 set: a code of 0x0004
                        // must appear as 0x2004.
                        EXPECT_EQ(parseHex(d.Value), 0x2000u | *usage) << keyNames[d.Index] << " types itself on the WIN layer";
                    }
                    if (keyNames[d.Index] == "Fn") {
                        EXPECT_EQ(d.Value, "0x4830") << "Fn switches layers in every layer";
                    }
                } else {
                    EXPECT_TRUE(english().byKey.count(d.Lang)) << d.Lang << " is not a language key";
                    EXPECT_EQ(english().byKey.count(d.Lang) ? english().byKey.at(d.Lang) : "", d.Show);
                }
            }
            // Comparing whole sets works both ways: a key without an assignment fails, and so does
            // an assignment for a key that the map does not have.
            EXPECT_EQ(seen, keys) << "the layer assigns exactly the keys of the key map";
            if (!keyboard) {
                EXPECT_GE(leftClicks, 1) << "every mode keeps a left click";
            }
            if (keyboard) {
                EXPECT_GE(disabled, 1) << "the layer shows disabled keys";
            }
        }
    }
}

// ---- the language files -----------------------------------------------------------------

TEST(Content, LanguageFilesHaveTheSameKeys) {
    const auto& en = english();
    auto zh = readLanguage("app/res/lang/zqvui_zh.zqvl");
    // A fixed count notices an entry lost from both files at once, which comparing them with each
    // other would not. It has to be raised when texts are added.
    EXPECT_EQ(en.entries.size(), 391u);
    // The loops below read both lists with the same index, so unequal lengths must end the test.
    ASSERT_EQ(zh.entries.size(), en.entries.size());
    for (std::size_t i = 0; i < en.entries.size(); ++i)
        EXPECT_EQ(zh.entries[i].first, en.entries[i].first) << "line order differs at entry " << i;
    // Texts that the back end, stored files and other programs rely on, as the product has
    // always written them.
    const std::map<std::string, std::string> fixed = {
        {"message_title", "Information"},
        {"message_body", "Software Remains Here"},
        {"tray_menu_exit", "Exit"},
        {"tray_menu_configuration", "Configuration"},
        {"func_setting", "Configurations"},
        {"func_macro_manager", "MacroManager"},
        {"firmware_avalable", "New firmware avalable"},
        {"dongle_firmware_avalable", "New Dongle firmware avalable"},
        {"kb_layer_1", "WIN-Fn Layer"},
        {"mouse_le_1", "OFF"},
        {"mouse_key_7", "DPI"},
        {"mm_model_amc_exists", "The name already exists, please re-enter the name!"},
        {"model_apply_progress", "Driver is in settings......"},
        {"device_reset_content_1", "Defaults Restored. Reconnecting Device..."},
    };
    // The message names the key. A key that is gone from the file compares as an empty text and
    // fails without an exception.
    for (const auto& [key, text] : fixed) EXPECT_EQ(en.byKey.count(key) ? en.byKey.at(key) : "", text) << key;
    // Chinese texts are translations, not copies, except where the product keeps Latin words.
    int same = 0;
    // Each comparison adds 1 when the two texts are equal. Pairing by index relies on both files
    // having the same order, which is checked above.
    for (std::size_t i = 0; i < en.entries.size(); ++i) same += en.entries[i].second == zh.entries[i].second;
    EXPECT_LT(same, 20);
}

// Every key a page translates (zqv-lang, zqv-tooltip-lang, and the texts its scripts and the
// back end look up by the "ux_" keys of their own words) is in both language files: a missing
// one shows as "[key]" on a page, or as an empty failure text from the back end.
TEST(Content, EveryKeyThePagesAndTheBackEndNameIsTranslated) {
    const auto& en = english();
    auto zh = readLanguage("app/res/lang/zqvui_zh.zqvl");
    // The backslash before the last quote keeps a bracket and quote from standing together, which
    // would end the raw string too early. The regex reads the pair as a plain quote.
    const std::regex attribute(R"(zqv-(?:tooltip-)?lang="([a-z0-9_]+)\")");
    // Finds only keys written out whole between quotes. A key that a script puts together at run
    // time is not seen by this test.
    const std::regex quoted(R"(['"](ux_[a-z0-9_]+)['"])");
    // Holds each key once. A key named in several files keeps only the last one scanned, which is
    // enough to find it from a failure message.
    std::map<std::string, std::string> named;  // key -> where
    // Adds the keys found in files with the given extensions to named. It reads from disk because
    // the C++ sources are scanned as well as the pages. A folder that does not exist makes the
    // iterator throw, which fails the test.
    auto scan = [&](const fs::path& folder, const std::set<std::string>& exts) {
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const auto& p = it->path();
            if (it->is_directory() && (p.filename() == "lib" || p.filename() == "device")) {
                it.disable_recursion_pending();  // third-party libraries; description files
                continue;
            }
            if (!it->is_regular_file() || !exts.count(p.extension().string())) continue;
            // Must be a named variable: the regex iterators below point into this text and would
            // dangle if it were a temporary.
            const std::string text = readText(p);
            for (const auto* re : {&attribute, &quoted})
                for (std::sregex_iterator m(text.begin(), text.end(), *re), end; m != end; ++m)
                    named[(*m)[1].str()] = fs::relative(p, fs::path(TELVIK_SOURCE_DIR)).string();
        }
    };
    scan(kResources / "app", {".html", ".js"});
    scan(fs::path(TELVIK_SOURCE_DIR) / "app", {".cpp", ".hpp"});
    // Guards against a scan that finds nothing, since the loop below would then pass with no keys
    // to check.
    EXPECT_GT(named.size(), 100u) << "the pages were not found";
    for (const auto& [key, where] : named) {
        EXPECT_TRUE(en.byKey.count(key)) << key << " (" << where << ") is not in the English file";
        EXPECT_TRUE(zh.byKey.count(key)) << key << " (" << where << ") is not in the Chinese file";
    }
}

// ---- firmware images --------------------------------------------------------------------

TEST(Content, FirmwareImagesCarryTheirModelsIdentity) {
    auto models = modelList();
    int images = 0;
    for (const auto& m : models) {
        SCOPED_TRACE(m.ModelID);
        const std::string name = modelDir(m) + "data/firmware.bin";
        // A bare entry stands for the choice between variants and has no image of its own; the
        // variants carry the images.
        if (isBareVariantEntry(m, models)) {
            EXPECT_FALSE(embedded(name));
            continue;
        }
        auto text = readResource(name);
        ASSERT_TRUE(text) << "no firmware image";
        // Copied into unsigned bytes, the form in which the image functions take their input.
        std::vector<std::uint8_t> bytes(text->begin(), text->end());
        const auto family = familyOf(m);
        EXPECT_LE(bytes.size(), telvik::tools::applicationSizeLimit(family)) << "larger than the boot loader accepts";
        auto id = telvik::tools::readFirmwareIdentity(family, bytes);
        ASSERT_TRUE(id);
        // The image holds numbers and the list holds texts, so the list's side is parsed before
        // the comparison. Variants share a FWID, so their images match in this field.
        EXPECT_EQ(id->FWID, parseHex(m.FWID));
        EXPECT_EQ(id->FWVersion, parseHex(m.FWVersion));
        EXPECT_TRUE(telvik::tools::firmwareImageIntact(bytes));
        // The emulated devices flash the image the builder makes from the same identity.
        EXPECT_EQ(bytes, telvik::tools::makeFirmwareImage(family, *id));
        ++images;
    }
    // Twelve models less the one bare entry. The count shows that no other model was passed over.
    EXPECT_EQ(images, 11);
}

TEST(Content, FirmwareIdentityIsWhereTheBootLoaderReadsIt) {
    // The keyboard boot loader's example: bytes 25 00 96 00 09 02 at 0x6FF0.
    auto kb = telvik::tools::makeFirmwareImage(FirmwareFamily::Keyboard, {0x00960025, 0x0902});
    // The size is checked before the slice below, which reads up to 0x6FF5.
    ASSERT_EQ(kb.size(), 0x7000u);
    // The two fields have opposite byte orders: FWID 0x00960025 is stored lowest byte first as 25
    // 00 96 00, and version 0x0902 highest byte first as 09 02.
    EXPECT_EQ(std::vector<std::uint8_t>(kb.begin() + 0x6FF0, kb.begin() + 0x6FF6),
              (std::vector<std::uint8_t>{0x25, 0x00, 0x96, 0x00, 0x09, 0x02}));
    // The same six bytes as for the keyboard, but at 0x10, near the start of the image: 0x00710012
    // gives 12 00 71 00 and 0x0502 gives 05 02.
    auto mouse = telvik::tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0502});
    EXPECT_EQ(std::vector<std::uint8_t>(mouse.begin() + 0x10, mouse.begin() + 0x16),
              (std::vector<std::uint8_t>{0x12, 0x00, 0x71, 0x00, 0x05, 0x02}));
    EXPECT_LE(mouse.size(), 0xB000u);
    auto dongle = telvik::tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0602});
    EXPECT_LE(dongle.size(), 0xB000u) << "the receiver keeps its pairing page at 0xB700";
    // Images of two releases differ beyond the identity; a damaged image is noticed.
    auto older = telvik::tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0402});
    // Starts at 0x20, beyond the identity at 0x10 to 0x15, so the differing version bytes alone
    // cannot make this pass.
    EXPECT_NE(std::vector<std::uint8_t>(older.begin() + 0x20, older.end()),
              std::vector<std::uint8_t>(mouse.begin() + 0x20, mouse.end()));
    // Flips a single bit well away from the identity. This changes mouse itself, so it has to come
    // after the comparison with the older image.
    mouse[0x100] ^= 0x01;
    EXPECT_FALSE(telvik::tools::firmwareImageIntact(mouse));
}

// ---- pictures the pages name ------------------------------------------------------------

// Pictures named by the pages' behaviour, and any literal picture path written in a page,
// script or style sheet, must be in the embedded table.
TEST(Content, EveryPictureAPageNamesExists) {
    // Collects the names first and checks them at the end, so a picture named by several places is
    // tested once. The last place to name it is the one in the failure message.
    std::map<std::string, std::string> named;  // name -> who names it
    for (const char* battery : {"0", "5", "10", "25", "50", "75", "100", "charging"})
        named["app/res/img/header/battery_" + std::string(battery) + ".png"] = "battery icon";
    for (const char* n : {"offline", "wired", "wireless"}) named["app/res/img/header/" + std::string(n) + ".png"] = "connection icon";
    named["app/res/img/header/logo_1.png"] = "logo button";
    named["app/res/img/logo.png"] = "logo";
    named["app/res/img/mouse/dpi_1.png"] = "DPI tab";
    named["app/res/img/keyboard/eraser.png"] = "eraser swatch";
    named["app/res/img/keyboard/func/off.png"] = "Off key";
    named["app/res/img/common/no_device.png"] = "connect prompt";
    named["icon.ico"] = "program icon";

    // Function pictures: one per media and mouse function of the keyboard page, named after
    // its language key.
    for (const auto& [key, text] : english().entries)
        if (key.rfind("kb_key_media_", 0) == 0 || key.rfind("kb_key_mouse_", 0) == 0)
            named["app/res/img/keyboard/func/" + key.substr(7) + ".png"] = key;

    // Button markers: the n-th drawn button of a mouse key map shows marker n.
    auto models = modelList();
    std::size_t markers = 0;
    for (const auto& m : models) {
        if (m.Type != "Mouse" || isBareVariantEntry(m, models)) continue;
        auto keymap = decodeResource<std::vector<KeyMapEntry>>(modelDir(m) + "data/keymap.json");
        // Counts the buttons that have a location and keeps the highest count of any mouse, since
        // the mice share one set of marker pictures. The type is given to max because count_if
        // returns a signed number.
        markers = std::max<std::size_t>(markers, std::count_if(keymap.begin(), keymap.end(), [](const KeyMapEntry& k) {
            return k.LocationCode.value_or(-1) != -1;
        }));
    }
    // Keeps the marker check from shrinking to nothing if the key maps lost their locations.
    EXPECT_GE(markers, 8u);
    for (std::size_t n = 1; n <= markers; ++n) named["app/res/img/mouse/" + std::to_string(n) + ".png"] = "button marker";

    // Literal names in the pages (relative to the page folder resources/app).
    const std::regex literal(R"(((?:res/img|device)/[A-Za-z0-9_./-]+\.png))");
    const fs::path pages = kResources / "app";
    // Without the source folder the literal names are left out, and the names collected above are
    // still checked against the embedded table.
    if (fs::is_directory(pages)) {
        for (auto it = fs::recursive_directory_iterator(pages); it != fs::recursive_directory_iterator(); ++it) {
            const auto& p = it->path();
            if (it->is_directory() && (p.filename() == "lib" || p.filename() == "device")) {
                // Only stops the descent into this folder; the continue then lets the loop step on
                // to the next entry.
                it.disable_recursion_pending();  // third-party libraries; description files
                continue;
            }
            const auto ext = p.extension().string();
            if (!it->is_regular_file() || (ext != ".html" && ext != ".js" && ext != ".css")) continue;
            const std::string text = readText(p);
            for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
                std::string name = (*m)[1].str();
                // The pattern allows dots and slashes, so it can match a path that climbs out of a
                // folder. Joining such a path to "app/" would not give a name in the table.
                if (name.find("..") != std::string::npos) continue;
                named["app/" + name] = fs::relative(p, kResources).string();
            }
        }
    }
    for (const auto& [name, why] : named) {
        // The icon is not a PNG, so only its presence is tested. The length test comes first
        // because the subtraction would wrap around for a name shorter than four characters.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ico") == 0)
            EXPECT_TRUE(embedded(name)) << name << " (" << why << ")";
        else
            expectPictureOrFamily(name, why);
    }
}

// The pages capture keys with their own copy of the macro key table; it must be the back
// end's table row for row, or a combination saved on a page would differ from a recorded one.
TEST(Content, PagesKeyTableIsTheBackEndsTable) {
    auto text = readResource("app/res/js/components/key_codes.js");
    ASSERT_TRUE(text) << "the pages' key table is not embedded";
    // Matches rows of the form ['Name', 0x0000] with one to four digits, so a code always fits 16
    // bits. A row written in another form is not picked up and shows as a difference between the
    // two lists.
    const std::regex row(R"(\['([A-Za-z0-9]+)',\s*0x([0-9A-Fa-f]{1,4})\])");
    std::vector<std::pair<std::string, std::uint16_t>> pages;
    for (std::sregex_iterator m(text->begin(), text->end(), row), end; m != end; ++m)
        pages.emplace_back((*m)[1].str(), static_cast<std::uint16_t>(std::stoul((*m)[2].str(), nullptr, 16)));
    std::vector<std::pair<std::string, std::uint16_t>> backEnd;
    // Copied into the same pair type as the page's rows, so that a single comparison covers names,
    // codes, order and number of rows.
    for (const MacroKey& k : macroKeyTable()) backEnd.emplace_back(std::string(k.Name), k.Code);
    EXPECT_EQ(pages, backEnd);
}
