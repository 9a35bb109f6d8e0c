// The keyboard's key-map image, macro ops, custom lighting block and LED frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/keyboard/keyboard_image.hpp"
#include "keyboard/bytes.hpp"

namespace telvik::driver::keyboard {
namespace {

using testing_kb::Bytes;
using testing_kb::hex;

KeyDefine plain(std::uint64_t index, std::string value) {
    KeyDefine k;
    k.Index = index;
    k.Value = std::move(value);
    return k;
}

KeyDefine macroKey(std::uint64_t index, std::string type, std::string cycles, List<MacroContent> steps) {
    KeyDefine k = plain(index, "0x8000");
    k.Macro = std::make_shared<MacroDefine>();
    k.Macro->Type = std::move(type);
    k.Macro->Cycles = std::move(cycles);
    k.Macro->Content = std::move(steps);
    return k;
}

std::vector<MacroContent> pressA() { return {{"KeyDown", "", "KeyA", ""}, {"KeyUp", "", "KeyA", ""}}; }

Profile profileOf(std::vector<List<KeyDefine>> layers) {
    Profile p;
    p.KeySet = std::move(layers);
    return p;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

TEST(KeyboardImage, OneKeyLayerWithRowChecksAndMarker) {
    const Bytes img = encodeFlashData(profileOf({std::vector<KeyDefine>{plain(5, "0x2004")}, std::vector<KeyDefine>{}}));
    ASSERT_EQ(img.size(), 4096u);
    Bytes layer0(1024, 0xFF);
    layer0[10] = 0x04;
    layer0[11] = 0x20;
    layer0[240] = 0x7E;  // 0x5A ^ 0x04 ^ 0x20 ^ fourteen 0xFF
    for (std::size_t r = 1; r < 15; ++r) layer0[240 + r] = 0x5A;  // sixteen 0xFF cancel out
    layer0[255] = 0xA5;
    EXPECT_EQ(slice(img, 0, 1024), layer0);
    // An empty list still gives a valid, blank layer.
    Bytes layer1(1024, 0xFF);
    for (std::size_t r = 0; r < 15; ++r) layer1[240 + r] = 0x5A;
    layer1[255] = 0xA5;
    EXPECT_EQ(slice(img, 1024, 1024), layer1);
    // Layers without a list stay blank, without checks or marker.
    EXPECT_EQ(slice(img, 2048, 2048), Bytes(2048, 0xFF));
}

TEST(KeyboardImage, MacroBlocksByType) {
    struct Case {
        std::string type;
        Bytes block;
        Bytes slot;
    };
    const std::vector<Case> cases = {
        {"0", hex("5A 03 08 00 FF FF FF FF FF FF FF FF FF FF FF FF 04 20 04 00 07 70 00 00"), hex("00 81")},
        {"1", hex("5A 00 08 00 FF FF FF FF FF FF FF FF FF FF FF FF 04 20 04 00 07 68 00 00"), hex("01 81")},
        {"2", hex("5A 00 09 00 FF FF FF FF FF FF FF FF FF FF FF FF 04 20 04 00 07 70 00 00"), hex("00 81")},
        // Any other type leaves the play count and end word blank.
        {"3", hex("5A FF 08 00 FF FF FF FF FF FF FF FF FF FF FF FF 04 20 04 00 FF FF 00 00"), hex("00 81")},
        {"00", hex("5A FF 08 00 FF FF FF FF FF FF FF FF FF FF FF FF 04 20 04 00 FF FF 00 00"), hex("00 81")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Bytes img = encodeFlashData(profileOf({std::vector<KeyDefine>{macroKey(5, c.type, "3", pressA())}}));
        EXPECT_EQ(slice(img, 256, 24), c.block);
        EXPECT_EQ(img[280], 0xFF);
        EXPECT_EQ(slice(img, 10, 2), c.slot);
    }
}

TEST(KeyboardImage, PlayCountOfTypeZero) {
    for (auto [cycles, want] : std::vector<std::pair<std::string, std::uint8_t>>{
             {"0", 0x00}, {"255", 0xFF}, {"17", 0x11}, {"256", 0xFF}, {"x", 0xFF}, {"", 0xFF}, {"-1", 0xFF}}) {
        const Bytes img = encodeFlashData(profileOf({std::vector<KeyDefine>{macroKey(5, "0", cycles, pressA())}}));
        EXPECT_EQ(img[257], want) << cycles;
    }
}

TEST(KeyboardImage, MacroOffsetsCountFromTheImageStart) {
    // Two macros on layer 1: blocks at 1024 + 256 and right behind it; an empty step list is
    // a block of its own.
    const Bytes img = encodeFlashData(profileOf(
        {std::nullopt, std::vector<KeyDefine>{macroKey(0, "0", "1", pressA()), macroKey(1, "1", "", std::vector<MacroContent>{})}}));
    EXPECT_EQ(slice(img, 1024, 4), hex("00 85 19 85"));  // 0x8500, then 0x8518 | 1
    EXPECT_EQ(slice(img, 1024 + 280, 20), hex("5A 00 04 00 FF FF FF FF FF FF FF FF FF FF FF FF 03 68 00 00"));
    EXPECT_EQ(img[1024 + 300], 0xFF);
    EXPECT_EQ(slice(img, 0, 1024), Bytes(1024, 0xFF));  // the absent list of layer 0
}

TEST(KeyboardImage, MalformedKeysAreSkipped) {
    auto noContent = macroKey(3, "0", "1", std::nullopt);
    const Bytes img = encodeFlashData(profileOf({std::vector<KeyDefine>{
        plain(120, "0x2004"),   // no such key
        plain(1, "0x204"),      // five characters
        plain(2, "0x0005"),
        plain(2, "0xZZ06"),     // not hex: the slot keeps what it had
        noContent,              // a macro key without steps is a plain 0x8000
        plain(4, "0x8000"),
        plain(6, "XYabCD"),     // the first two characters are not examined
    }}));
    EXPECT_EQ(slice(img, 0, 14), hex("FF FF FF FF 05 00 00 80 00 80 FF FF CD AB"));
    EXPECT_EQ(img[256], 0xFF);  // no macro block written
}

TEST(KeyboardImage, AMacroThatDoesNotFitEndsTheLayer) {
    // 374 steps fill the 768-byte macro area exactly; the next macro and every later key of
    // the layer are left out, but the layer still gets its checks and marker.
    const std::vector<MacroContent> longMacro(374, MacroContent{"Delay", "", "10", ""});
    const Bytes img = encodeFlashData(profileOf({std::vector<KeyDefine>{
        macroKey(0, "0", "1", longMacro), macroKey(1, "0", "1", std::vector<MacroContent>{}), plain(2, "0x0005")}}));
    EXPECT_EQ(slice(img, 0, 6), hex("00 81 FF FF FF FF"));
    EXPECT_EQ(slice(img, 256 + 764, 4), hex("EF 72 00 00"));  // end word 0x7000 | 750 | 1
    EXPECT_EQ(img[255], 0xA5);
    EXPECT_EQ(img[240], 0x5A ^ 0x00 ^ 0x81 ^ 0x00);  // fourteen 0xFF cancel out
}

TEST(KeyboardMacroOP, StepTable) {
    struct Case {
        std::string type, code;
        std::uint16_t op;
    };
    const std::vector<Case> cases = {
        {"KeyDown", "KeyA", 0x2004},     {"KeyUp", "KeyA", 0x0004},       {"KeyDown", "Nope", 0x0000},
        {"KeyUp", "keya", 0x0000},       {"MouseDown", "0", 0x4181},      {"MouseDown", "2", 0x4182},
        {"MouseUp", "0", 0x4101},        {"MouseUp", "2", 0x4102},        {"MouseDown", "1", 0x0000},
        {"Delay", "0", 0x4400},          {"Delay", "255", 0x44FF},        {"Delay", "256", 0x4601},
        {"Delay", "1000", 0x4604},       {"Delay", "63999", 0x46FF},
        // 64000 ms and more do not fit the eight-bit count: held at the longest pause.
        {"Delay", "64000", 0x46FF},      {"Delay", "99999999999999999999999", 0x46FF},
        {"Delay", "1e3", 0x0000},        {"Delay", "", 0x0000},           {"Delay", "-5", 0x0000},
        {"Wheel", "1", 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeMacroOP({c.type, "name", c.code, "en"}), c.op) << c.type << " " << c.code;
}

TEST(KeyboardColour, WordsAndInvalidTexts) {
    struct Case {
        std::string value;
        std::optional<std::uint16_t> word;
    };
    const std::vector<Case> cases = {
        {"#FF0000", 0x001F}, {"#00ff00", 0x03E0}, {"#0000ff", 0x7C00}, {"#ffffff", 0x7FFF},
        {"#070707", 0x0000}, {"xFF0000", 0x001F}, {"#FF000", std::nullopt}, {"#FF00000", std::nullopt},
        {"#GG0000", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(colourWord(c.value), c.word) << c.value;
}

TEST(KeyboardCustomLE, BlockLayout) {
    const std::vector<LEDDefine> leds = {
        {3, "#FF0000"}, {4, "#00ff00"}, {5, "#0000ff"}, {6, "#123"}, {120, "#ffffff"}, {7, "#ffffff"}, {7, "#00ff00"}};
    const Bytes block = encodeCustomLE(leds);
    Bytes want(256, 0x00);
    const Bytes words = hex("1F 00 E0 03 00 7C 00 00 E0 03");  // LEDs 3 to 7; the later 7 wins
    std::copy(words.begin(), words.end(), want.begin() + 6);
    want[254] = 0x5A ^ 0x1F ^ 0xE0 ^ 0x03 ^ 0x7C ^ 0xE0 ^ 0x03;
    want[255] = 0xA5;
    EXPECT_EQ(block, want);

    // The frame is the colour words alone.
    const Bytes frame = encodeUpdateLE(leds);
    EXPECT_EQ(frame, Bytes(want.begin(), want.begin() + 240));
    EXPECT_EQ(encodeUpdateLE({}), Bytes(240, 0x00));
}

TEST(KeyboardCustomLE, DecodeDropsTheLowBits) {
    auto leds = decodeCustomLE(encodeCustomLE(std::vector<LEDDefine>{{0, "#ffffff"}, {1, "#123456"}, {119, "#FF0000"}}));
    ASSERT_TRUE(leds);
    ASSERT_EQ(leds->size(), 120u);
    for (std::size_t i = 0; i < 120; ++i) EXPECT_EQ((*leds)[i].Index, i);
    EXPECT_EQ((*leds)[0].Value, "#f8f8f8");
    EXPECT_EQ((*leds)[1].Value, "#103050");
    EXPECT_EQ((*leds)[2].Value, "#000000");
    EXPECT_EQ((*leds)[119].Value, "#f80000");
}

TEST(KeyboardCustomLE, InvalidBlocksReadAsNothing) {
    const Bytes good = encodeCustomLE(std::vector<LEDDefine>{{3, "#FF0000"}});
    Bytes flipped = good;
    flipped[254] ^= 0x01;
    Bytes wrongMarker = good;
    wrongMarker[255] = 0x01;
    Bytes changedWord = good;
    changedWord[6] ^= 0x10;
    Bytes longer = good;
    longer.push_back(0);
    for (const Bytes& b : {Bytes(256, 0xFF), flipped, wrongMarker, changedWord, Bytes(good.begin(), good.end() - 1),
                           longer, Bytes{}})
        EXPECT_FALSE(decodeCustomLE(b)) << b.size();
    EXPECT_TRUE(decodeCustomLE(good));
}

}  // namespace
}  // namespace telvik::driver::keyboard
