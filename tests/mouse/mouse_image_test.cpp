// The key-map image, macro ops and the configuration block, as bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/flash_checks.hpp"
#include "driver/mouse/mouse_image.hpp"

namespace telvik::driver::mouse {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The value is text: two characters that are not checked, then exactly four hex digits. The
// encoder stores it low byte first in the slot given by the index, whatever the order in the list.
KeyDefine key(std::uint64_t index, std::string value) {
    KeyDefine k;
    k.Index = index;
    k.Value = std::move(value);
    return k;
}

// The encoder replaces the 0x8000 given here with 0x8000 | the offset of the macro block, so tests
// look for that offset in the key's slot. The cycles text matters in mode "0" only.
KeyDefine macroKey(std::uint64_t index, std::string mode, std::string cycles, std::vector<MacroContent> steps) {
    KeyDefine k = key(index, "0x8000");
    k.Macro = std::make_shared<MacroDefine>();
    k.Macro->Type = std::move(mode);
    k.Macro->Cycles = std::move(cycles);
    k.Macro->Content = std::move(steps);
    return k;
}

Profile profile(std::vector<List<KeyDefine>> layers) {
    Profile p;
    p.KeySet = std::move(layers);
    return p;
}

// Two steps make a block of 24 bytes: 16 of header, 4 of steps, the loop word and a zero word. The
// first block of a layer starts at 32, so the next one starts at 56.
const std::vector<MacroContent> kTwoSteps = {{"KeyDown", "", "KeyA", ""}, {"KeyUp", "", "KeyA", ""}};

Bytes slice(const Bytes& b, std::size_t at, std::size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

TEST(FlashImage, OneLayerOfButtons) {
    Bytes img = encodeFlashData(profile({std::vector{key(0, "0x4181"), key(1, "0x4182"), key(12, "0x4184"),
                                                     key(2, "0x418"), key(3, "0x41G4"), key(4, "zz50e9")}}));
    ASSERT_EQ(img.size(), 4096u);
    EXPECT_EQ(slice(img, 0, 4), (Bytes{0x81, 0x41, 0x82, 0x41}));
    // Index 12, a five-character value and a non-hex value are skipped; the first two
    // characters are not checked.
    EXPECT_EQ(slice(img, 4, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(slice(img, 8, 2), (Bytes{0xE9, 0x50}));
    EXPECT_EQ(slice(img, 10, 20), Bytes(20, 0xFF));
    // Byte 30 holds the layer number and byte 31 the check byte over the 31 bytes before it, the
    // number included.
    EXPECT_EQ(img[30], 0);
    EXPECT_EQ(img[31], xorCheckByte(slice(img, 0, 31)));
    EXPECT_EQ(slice(img, 32, 4096 - 32), Bytes(4096 - 32, 0xFF));
}

TEST(FlashImage, LayersBeyondFourAndMissingLayers) {
    // The image has room for four layers of 1024 bytes; the fifth and sixth are dropped without
    // moving the others.
    std::vector<List<KeyDefine>> layers(6, std::vector{key(0, "0x4181")});
    layers[1] = std::nullopt;  // present but without keys: numbered and checked
    Bytes img = encodeFlashData(profile(layers));
    for (std::size_t L = 0; L < 4; ++L) {
        EXPECT_EQ(img[1024 * L + 30], L);
        EXPECT_EQ(img[1024 * L + 31], xorCheckByte(slice(img, 1024 * L, 31)));
    }
    EXPECT_EQ(img[1024], 0xFF);

    // A layer with an empty key list counts as present. The two that are missing from the list get
    // neither number nor check byte.
    Bytes two = encodeFlashData(profile({std::vector{key(0, "0x4181")}, std::vector<KeyDefine>{}}));
    EXPECT_EQ(slice(two, 2048, 2048), Bytes(2048, 0xFF));  // missing layers stay erased
    EXPECT_EQ(encodeFlashData(Profile{}), Bytes(4096, 0xFF));
}

TEST(FlashImage, TwoStepMacroInEachPlayMode) {
    struct Case {
        const char* mode;
        // Marker 0x5A, repeat count, then the length as a 16-bit word, low byte first. The length
        // is 2 * steps + 4, here 8; mode "2" also sets its lowest bit, giving 9.
        Bytes header;   // bytes 32..35
        // For modes "0" and "2" 0x7000 and for mode "1" 0x6800, plus 2 * steps + 3, here 7. An
        // unknown mode leaves the word erased.
        Bytes loop;     // loop word
        // 0x8000 | 32, low byte first. Mode "1" also sets the lowest bit, which is free because
        // blocks start at even offsets.
        Bytes keySlot;  // the key's function code
    } cases[] = {
        {"0", {0x5A, 0x03, 0x08, 0x00}, {0x07, 0x70}, {0x20, 0x80}},
        {"1", {0x5A, 0x00, 0x08, 0x00}, {0x07, 0x68}, {0x21, 0x80}},
        {"2", {0x5A, 0x00, 0x09, 0x00}, {0x07, 0x70}, {0x20, 0x80}},
        {"7", {0x5A, 0xFF, 0x08, 0x00}, {0xFF, 0xFF}, {0x20, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The second macro is there to show where the first block ends.
        Bytes img = encodeFlashData(
            profile({std::vector{macroKey(0, c.mode, "3", kTwoSteps), macroKey(1, "0", "1", kTwoSteps)}}));
        EXPECT_EQ(slice(img, 32, 4), c.header);
        // The other 12 header bytes are not written and stay erased.
        EXPECT_EQ(slice(img, 36, 12), Bytes(12, 0xFF));
        EXPECT_EQ(slice(img, 48, 4), (Bytes{0x04, 0x20, 0x04, 0x00}));
        EXPECT_EQ(slice(img, 52, 2), c.loop);
        EXPECT_EQ(slice(img, 54, 2), (Bytes{0x00, 0x00}));
        EXPECT_EQ(slice(img, 0, 2), c.keySlot);
        // The next block starts at 56.
        EXPECT_EQ(slice(img, 2, 2), (Bytes{56, 0x80}));
        EXPECT_EQ(img[56], 0x5A);
    }
}

TEST(FlashImage, MacroRepeatCount) {
    // Text that is not a whole number from 0 to 255 gives 0xFF; "256" must not wrap to 0, which is
    // a valid count of its own.
    const std::pair<const char*, std::uint8_t> cases[] = {{"0", 0}, {"255", 255}, {"256", 0xFF}, {"x", 0xFF},
                                                          {"", 0xFF}, {"-1", 0xFF}};
    for (auto [cycles, want] : cases) {
        Bytes img = encodeFlashData(profile({std::vector{macroKey(0, "0", cycles, kTwoSteps)}}));
        EXPECT_EQ(img[33], want) << cycles;
    }
}

TEST(FlashImage, MacroWithoutStepsAndOverlongMacros) {
    // A macro key without steps is stored as the plain code.
    KeyDefine bare = key(0, "0x8000");
    // The macro exists but has no step list at all, unlike the empty list further down, which does
    // get a block.
    bare.Macro = std::make_shared<MacroDefine>();
    Bytes img = encodeFlashData(profile({std::vector{bare}}));
    EXPECT_EQ(slice(img, 0, 2), (Bytes{0x00, 0x80}));
    EXPECT_EQ(img[32], 0xFF);

    // An empty step list is present: a block of 20 bytes.
    img = encodeFlashData(profile({std::vector{macroKey(0, "0", "1", {})}}));
    // No steps, so the length is 2 * 0 + 4 = 4 and the loop word below is 0x7000 + 3.
    EXPECT_EQ(slice(img, 32, 4), (Bytes{0x5A, 0x01, 0x04, 0x00}));
    EXPECT_EQ(slice(img, 48, 4), (Bytes{0x03, 0x70, 0x00, 0x00}));

    // 486 steps fill a layer exactly (32 + 972 + 20 = 1024); one more stops the layer.
    std::vector<MacroContent> fits(486, MacroContent{"Delay", "", "2", ""});
    img = encodeFlashData(profile({std::vector{macroKey(0, "0", "1", fits), key(1, "0x4181")}}));
    // The full layer still takes the next plain key, since that needs a slot and no block space.
    EXPECT_EQ(slice(img, 0, 4), (Bytes{0x20, 0x80, 0x81, 0x41}));
    EXPECT_EQ(slice(img, 1022, 2), (Bytes{0x00, 0x00}));
    // The block ends at byte 1023, so the next layer's first byte must still be erased.
    EXPECT_EQ(img[1024], 0xFF);

    std::vector<MacroContent> tooLong(487, MacroContent{"Delay", "", "2", ""});
    // The order of the list matters: key 2 comes before the overlong macro and is kept, key 1
    // comes after it and is lost.
    img = encodeFlashData(profile({std::vector{key(2, "0x4184"), macroKey(0, "0", "1", tooLong), key(1, "0x4181")},
                                   std::vector{key(0, "0x4182")}}));
    EXPECT_EQ(slice(img, 0, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x84, 0x41}));
    // A macro that does not fit is left out whole, with no partial block behind.
    EXPECT_EQ(slice(img, 32, 992), Bytes(992, 0xFF));
    EXPECT_EQ(img[30], 0);
    // The layer that was cut short is still numbered and gets a check byte over what was stored.
    EXPECT_EQ(img[31], xorCheckByte(slice(img, 0, 31)));
    EXPECT_EQ(slice(img, 1024, 2), (Bytes{0x82, 0x41}));  // the next layer is encoded
}

TEST(FlashImage, MacrosPackAcrossLayersFromTheirOwnBase) {
    std::vector<MacroContent> three = {{"KeyDown", "", "ShiftLeft", ""}, {"Delay", "", "10", ""},
                                       {"KeyUp", "", "ShiftLeft", ""}};
    Bytes img = encodeFlashData(profile({std::vector{macroKey(5, "1", "", three)},
                                         std::vector{macroKey(0, "0", "2", kTwoSteps), macroKey(3, "2", "", three)}}));
    EXPECT_EQ(slice(img, 10, 2), (Bytes{0x21, 0x80}));
    // ShiftLeft down, a pause of 10 stored as its half, 5, and ShiftLeft up: 0x3200, 0xC005,
    // 0x1200, low byte first.
    EXPECT_EQ(slice(img, 48, 6), (Bytes{0x00, 0x32, 0x05, 0xC0, 0x00, 0x12}));
    EXPECT_EQ(slice(img, 54, 2), (Bytes{0x09, 0x68}));  // 0x6800 | 8 | 1
    // Offsets count from the start of the image, not of the layer: 1024 + 32 = 1056. The second
    // block follows 24 bytes later at 1080.
    EXPECT_EQ(slice(img, 1024, 2), (Bytes{0x20, 0x84}));   // 0x8000 | 1056
    EXPECT_EQ(slice(img, 1030, 2), (Bytes{0x38, 0x84}));   // 0x8000 | 1080
    // Three steps give length 10, and mode "2" sets the lowest bit: 0x0B.
    EXPECT_EQ(slice(img, 1080, 4), (Bytes{0x5A, 0x00, 0x0B, 0x00}));
}

TEST(MacroOp, Steps) {
    struct Case {
        const char* type;
        const char* code;
        // A key press adds 0x2000 to the key's code. Mouse steps are 0x4100 plus the button's bit,
        // with 0x80 added for a press. A pause is 0xC000 plus half its value, rounded down, so
        // 1000 gives 0xC000 + 500 = 0xC1F4. What cannot be encoded becomes 0.
        std::uint16_t op;
    } cases[] = {
        {"KeyDown", "KeyA", 0x2004},     {"KeyUp", "KeyA", 0x0004},         {"KeyDown", "ControlLeft", 0x3100},
        {"KeyUp", "MetaRight", 0x0800},  {"KeyDown", "NoSuchKey", 0x0000},  {"MouseDown", "0", 0x4181},
        {"MouseDown", "2", 0x4182},      {"MouseUp", "0", 0x4101},          {"MouseUp", "2", 0x4102},
        {"MouseDown", "1", 0x0000},      {"Delay", "1000", 0xC1F4},         {"Delay", "abc", 0x0000},
        {"Delay", "0", 0xC000},          {"Delay", "3", 0xC001},            {"Delay", "32766", 0xFFFF},
        // Longer pauses are held at the longest one instead of spilling into the type bits.
        {"Delay", "32768", 0xFFFF},      {"Delay", "100000", 0xFFFF},       {"Delay", "99999999999999999999999", 0xFFFF},
        {"Delay", "-5", 0x0000},         {"Delay", "", 0x0000},             {"Delay", " 5", 0x0000},
        {"Wheel", "1", 0x0000},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeMacroOP({c.type, "", c.code, ""}), c.op) << c.type << " " << c.code;
}

TEST(ConfigBlock, EncodeKeepsWhatItDoesNotOwn) {
    Bytes block(256);
    // As 7 is odd, the 256 bytes all differ, so a byte written to the wrong place is noticed.
    for (std::size_t i = 0; i < 256; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const Bytes before = block;
    ConfigData c;
    c.SnipeDPIPlus.Value = 0x3F;
    c.SnipeDPISub.Value = 0x07;
    // These two have no place in the block: no byte beyond the ones listed below may change
    // because of them.
    c.XdBMult = 9;
    c.FiringSpeed = 9;
    // The first and last entries are stored. Between them are an index past 7, a colour that is
    // too short and one with a character that is not hex. The leading character is not checked, so
    // "x0A0B0C" is valid.
    c.DPILEDs = std::vector<LEDDefine>{{3, "#00ff00"}, {8, "#123456"}, {0, "#12345"}, {1, "#12345g"}, {7, "x0A0B0C"}};
    encodeConfigData(block, c);
    for (std::size_t i = 0; i < 256; ++i) {
        // LED n has its red, green and blue bytes at 20 + 8 * n: LED 3 at 44 and LED 7 at 76. The
        // skipped entries must leave LEDs 0 and 1 unchanged.
        if (i == 2 || i == 3 || (i >= 44 && i <= 46) || (i >= 76 && i <= 78) || i >= 254) continue;
        EXPECT_EQ(block[i], before[i]) << i;
    }
    EXPECT_EQ(block[2], 0x3F);
    EXPECT_EQ(block[3], 0x07);
    EXPECT_EQ(slice(block, 44, 3), (Bytes{0x00, 0xFF, 0x00}));
    EXPECT_EQ(slice(block, 76, 3), (Bytes{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(block[254], xorCheckByte(slice(block, 0, 254)));
    // The pattern had 0xFA here, so the 1 was written by the encoder.
    EXPECT_EQ(block[255], 1);

    // One byte short of a block: the encoder must leave it alone and not write a part.
    Bytes shortBlock(255, 0);
    encodeConfigData(shortBlock, c);
    EXPECT_EQ(shortBlock, Bytes(255, 0));
}

TEST(ConfigBlock, DecodeAndRoundTrip) {
    Bytes block(256, 0);
    block[2] = 0x1F;
    block[3] = 0x05;
    block[20] = 0xFF;
    block[28 + 2] = 0xAB;
    block[254] = 0x00;  // a wrong check byte is not a reason to refuse
    ConfigData c = decodeConfigData(block);
    EXPECT_EQ(c.SnipeDPIPlus.Value, 0x1F);
    EXPECT_EQ(c.SnipeDPISub.Value, 0x05);
    // The block stores the raw value only, so decoding leaves DPI at 0.
    EXPECT_EQ(c.SnipeDPIPlus.DPI, 0);
    ASSERT_TRUE(c.DPILEDs);
    ASSERT_EQ(c.DPILEDs->size(), 8u);
    EXPECT_EQ((*c.DPILEDs)[0], (LEDDefine{0, "#ff0000"}));
    EXPECT_EQ((*c.DPILEDs)[1], (LEDDefine{1, "#0000ab"}));
    EXPECT_EQ((*c.DPILEDs)[7], (LEDDefine{7, "#000000"}));

    // With this fill, an LED that was not written would read back as #111111, so black is seen to
    // be stored and not skipped.
    Bytes other(256, 0x11);
    encodeConfigData(other, c);
    ConfigData back = decodeConfigData(other);
    EXPECT_EQ(*back.DPILEDs, *c.DPILEDs);
    EXPECT_EQ(back.SnipeDPISub.Value, 0x05);

    // A short block decodes what is there.
    EXPECT_EQ((*decodeConfigData(slice(block, 0, 22)).DPILEDs)[0].Value, "#ff0000");
}

}  // namespace
}  // namespace telvik::driver::mouse
