// The JSON form of the device records: field order, absent versus empty, lenient reading.
#include <gtest/gtest.h>

#include "driver/interfaces.hpp"
#include "codec/record_reader.hpp"

using namespace telvik::driver;
using telvik::codec::fromJSON;
using telvik::codec::toJSON;

// Compares the whole text, which fixes the field order too. Numbers are written in decimal:
// 0x00960025 is 150 * 65536 + 37 = 9830437, and 0x0102 is 258. Unset lists become null, while
// nested records are written out with their zero values.
TEST(RecordsCodec, KeyboardDeviceInfoWritesAbsentListsAsNull) {
    DeviceInfo kb;
    kb.FWID = 0x00960025;
    kb.FWVersion = 0x0102;
    EXPECT_EQ(toJSON(kb),
              R"({"FWID":9830437,"RealFWID":0,"FWVersion":258,"Mode":0,"SensorID":0,"SensorInfo":null,)"
              R"("DPILevels":null,"USBReports":null,"WLReports":null,)"
              R"("LEDEffect":{"BLMode":0,"BLDirection":0,"Brightness":0,"Speed":0,"Color":0,"Gain":0,"Smooth":0},)"
              R"("AdvanceSetting":{"WLPrimarySleep":0,"WLDeepSleep":0,"BLEPrimarySleep":0,"BLEDeepSleep":0,)"
              R"("SilentAltitude":0,"UltraLowDelay":false,"UltraLowPower":false,"RippleControl":false,"MoveWakeUp":false},)"
              R"("Mouse":{"DeviceID":0,"FWID":0,"RealFWID":0,"FWVersion":0,"Online":false,"Charge":false,"Battery":0},)"
              R"("KB":{"DeviceID":0,"FWID":0,"RealFWID":0,"FWVersion":0,"Online":false,"Charge":false,"Battery":0}})");
}

// Follows one list through its three states: never set gives null, emplace() without elements
// gives [], and one element gives an object whose Value 0x12 is written as 18.
TEST(RecordsCodec, EmptyListIsNotAbsent) {
    SensorInfo s;
    s.Name = "S";
    EXPECT_EQ(toJSON(s), R"({"Name":"S","DPIs":null})");
    s.DPIs.emplace();
    EXPECT_EQ(toJSON(s), R"({"Name":"S","DPIs":[]})");
    s.DPIs->push_back({1, 800, 0x12});
    EXPECT_EQ(toJSON(s), R"({"Name":"S","DPIs":[{"Level":1,"DPI":800,"Value":18}]})");
}

namespace {
// The smallest driver that can be instantiated. It gives DeviceData a driver pointer that is not
// null, and the record below writes it as an empty object.
class NullDriver : public Driver {
public:
    DriverInfo Info() const override { return {}; }
    OpenResult Open(const HidDeviceInfo&) override { return {}; }
};
}  // namespace

TEST(RecordsCodec, OfflineWirelessPeerDeviceData) {
    DeviceData d;
    d.Driver = std::make_shared<NullDriver>();
    d.Model = std::make_shared<Model>(Model{"0x00710101", "Wireless", "Mouse", 0x00710101, 0x0101});
    auto hid = std::make_shared<HidDeviceInfo>();
    hid->Path = "/dev/hidraw3";
    d.HID = hid;
    d.RFDevice = true;
    d.Dongle = "/dev/hidraw3";
    std::string j = toJSON(d);
    // rfind with start position 0 can only match at the very beginning, so this is a test for the
    // prefix.
    EXPECT_EQ(j.rfind(R"({"Driver":{},"Model":{"ModelID":"0x00710101","Name":"Wireless","Type":"Mouse",)", 0), 0u);
    // The members that were never set, Info and Device, are written as null and not left out, so a
    // reader finds the same keys for every device.
    EXPECT_NE(j.find(R"("Info":null,"Device":null,"RFDevice":true,"Dongle":"/dev/hidraw3"})"), std::string::npos);
}

TEST(RecordsCodec, ReadingMatchesKeysRegardlessOfCaseAndIgnoresUnknown) {
    LEDEffect e;
    // The unknown key holds a nested value with a null inside, so the reader has to skip a whole
    // structure and still find Speed behind it.
    ASSERT_TRUE(fromJSON(R"({"blmode":3,"BRIGHTNESS":7,"Unknown":[1,{"x":null}],"Speed":null})", e));
    EXPECT_EQ(e.BLMode, 3);
    EXPECT_EQ(e.Brightness, 7);
    EXPECT_EQ(e.Speed, 0);

    // A key written with escapes is the same key.
    LEDEffect g;
    ASSERT_TRUE(fromJSON(R"({"BL\u004dode":5, "Co\u006cor" : 2 })", g));
    EXPECT_EQ(g.BLMode, 5);
    EXPECT_EQ(g.Color, 2);

    // An exact match wins over a case-insensitive one, whatever the order.
    LEDEffect f;
    // The inexact key comes last here, so a reader that simply let the later value win would end
    // with 9.
    ASSERT_TRUE(fromJSON(R"({"BLMode":4,"blmode":9})", f));
    EXPECT_EQ(f.BLMode, 4);
}

TEST(RecordsCodec, NullLeavesFieldAsItIs) {
    Profile p;
    // The list is set but empty beforehand, so has_value() below can tell "left alone" from "reset
    // by the null". A caller that reuses a record therefore keeps old values where the text says
    // null.
    p.KeySet.emplace();
    ASSERT_TRUE(fromJSON(R"({"Version":1,"KeySet":null})", p));
    EXPECT_TRUE(p.KeySet.has_value());
    EXPECT_EQ(p.Version, 1u);
}

TEST(RecordsCodec, RejectsWrongKindsAndNumbersOutOfRange) {
    struct Case {
        const char* json;
        const char* field;
    };
    // Each text is valid JSON that does not fit its field. 1e2 equals 100 but is refused because
    // of its form, and 18446744073709551616 is 2 to the power of 64, one more than an unsigned
    // 64-bit number holds.
    const Case cases[] = {
        {R"({"Brightness":300})", "LEDEffect.Brightness"},
        {R"({"Speed":-1})", "LEDEffect.Speed"},
        {R"({"Color":1.5})", "LEDEffect.Color"},
        {R"({"Color":1e2})", "LEDEffect.Color"},
        {R"({"Gain":"3"})", "LEDEffect.Gain"},
        {R"({"Smooth":true})", "LEDEffect.Smooth"},
        {R"({"BLMode":18446744073709551616})", "LEDEffect.BLMode"},
    };
    for (const auto& c : cases) {
        LEDEffect e;
        auto st = fromJSON(c.json, e);
        EXPECT_FALSE(st.ok()) << c.json;
        // The message has to name the record and the field, so that a bad file can be corrected
        // without trying its values one after another.
        EXPECT_NE(st.message().find(c.field), std::string::npos) << st.message();
    }
    AdvanceSetting a;
    // The reverse of the Smooth case: a number is not taken for a boolean, not even 1.
    auto st = fromJSON(R"({"UltraLowDelay":1})", a);
    EXPECT_NE(st.message().find("AdvanceSetting.UltraLowDelay"), std::string::npos) << st.message();
}

TEST(RecordsCodec, NestedFailureNamesTheNestedField) {
    Profile p;
    // The first entry is fine and the second has a negative Index. The reported path joins the
    // field names from the outermost record inwards and carries no list positions.
    auto st = fromJSON(R"({"KeySet":[[{"Index":1,"Value":"0x4181"},{"Index":-4}]]})", p);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.message().find("Profile.KeySet.Index"), std::string::npos) << st.message();
}

TEST(RecordsCodec, SignedWidthsAndExtremes) {
    DPI d;
    // The smallest 64-bit number has a magnitude one larger than the greatest positive one, so it
    // cannot be read as a positive number and negated afterwards. The same digits without the sign
    // must fail, as checked below.
    ASSERT_TRUE(fromJSON(R"({"DPI":-9223372036854775808,"Value":255})", d));
    EXPECT_EQ(d.DPI, INT64_MIN);
    EXPECT_EQ(d.Value, 255);
    EXPECT_FALSE(fromJSON(R"({"DPI":9223372036854775808})", d).ok());
    HidDeviceInfo h;
    ASSERT_TRUE(fromJSON(R"({"Interface":-1,"Release":65535})", h));
    EXPECT_EQ(h.Interface, -1);
}

TEST(RecordsCodec, MalformedTextFails) {
    LEDEffect e;
    // In order: nothing, only blanks, an unclosed object, a trailing comma, text after the object,
    // an array where a record is expected, a number with a leading zero, and a cut-off null.
    for (const char* bad : {"", "   ", "{", R"({"BLMode":1,})", R"({"BLMode":1} x)", "[1]", R"({"BLMode":01})", "nul"})
        EXPECT_FALSE(fromJSON(bad, e).ok()) << bad;
}

TEST(RecordsCodec, StringsRoundTripWithEscapes) {
    MacroContent m{"KeyDown", "A \"quoted\" \\ <tag> & \u00e9\u4e2d", "KeyA", "line\nbreak\t\x01"};
    std::string j = toJSON(m);
    EXPECT_NE(j.find(R"(\u003ctag\u003e \u0026)"), std::string::npos);
    MacroContent back;
    ASSERT_TRUE(fromJSON(j, back));
    EXPECT_EQ(back, m);
    ASSERT_TRUE(fromJSON(R"({"Name":"\u00e9\ud83d\ude00"})", back));
    EXPECT_EQ(back.Name, "\u00e9\U0001F600");
    // Invalid UTF-8 is replaced, never passed on.
    m.Name = std::string("a\xff" "b");
    EXPECT_NE(toJSON(m).find(R"(a\ufffdb)"), std::string::npos);
}

TEST(RecordsCodec, ProfileWithMacroRoundTrips) {
    // Holds a key without a macro, a key with one, and an empty second list. As the output must
    // equal this text exactly, empty strings and nulls have to be written in their places too.
    const std::string text =
        R"({"Version":1,"ModelID":"0x00710004","KeySet":[[{"Index":0,"Name":"Left","Value":"0x4181","Lang":"mouse_kf_left","Show":"","Image":"","Macro":null},)"
        R"({"Index":5,"Name":"M","Value":"0x8000","Lang":"","Show":"","Image":"","Macro":{"Category":"A","Name":"m1","Type":"0","Cycles":"2","Content":[{"Type":"KeyDown","Name":"A","Code":"KeyA","Lang":""}]}}],[]]})";
    Profile p;
    ASSERT_TRUE(fromJSON(text, p));
    ASSERT_EQ(p.KeySet->size(), 2u);
    ASSERT_TRUE((*p.KeySet)[0]->at(1).Macro);
    EXPECT_EQ((*p.KeySet)[0]->at(1).Macro->Content->at(0).Code, "KeyA");
    EXPECT_EQ(toJSON(p), text);
}

TEST(RecordsCodec, DeviceMapIsAnObjectByKey) {
    DeviceMap m;
    auto d = std::make_shared<DeviceData>();
    d->Model = std::make_shared<Model>();
    // Inserted in the order b, a, while the output must start with a: the object follows the
    // sorted keys of the map. Both keys share one record, which is written out twice.
    m["b"] = d;
    m["a"] = d;
    std::string j = toJSON(m);
    EXPECT_EQ(j.rfind(R"({"a":{"Driver":null,"Model":{)", 0), 0u);
    EXPECT_NE(j.find(R"(},"b":{)"), std::string::npos);
}

TEST(RecordsCodec, EscapesAndControlCharactersAreFoundAtEveryPositionOfLongStrings) {
    // The reader scans plain runs several bytes at a time; an escape or a raw control
    // character must be noticed wherever it falls.
    for (int len = 0; len < 40; ++len) {
        // at == len is the extra round without any escape, so plain strings of every length from 0
        // to 39 are read as well.
        for (int at = 0; at <= len; ++at) {
            std::string want(len, 'a'), raw(len, 'a');
            if (at < len) {
                want[at] = '\n';
                // One character is replaced by the two characters backslash and n, so the decoded
                // string still has len characters.
                raw.replace(at, 1, "\\n");
            }
            MacroContent m;
            ASSERT_TRUE(fromJSON("{\"Name\":\"" + raw + "\"}", m)) << len << " " << at;
            ASSERT_EQ(m.Name, want) << len << " " << at;
        }
        MacroContent m;
        // The control byte follows len plain characters and thus moves through every offset. Raw
        // control characters are not allowed inside a JSON string and have to be escaped.
        EXPECT_FALSE(fromJSON("{\"Name\":\"" + std::string(len, 'b') + "\x01\"}", m).ok()) << len;
    }
}

TEST(RecordsCodec, NestingBeyondTheLimitIsRefusedWherever) {
    // Wraps inner in depth pairs of brackets: nested(2) gives [[1]].
    auto nested = [](int depth, const std::string& inner = "1") {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    struct Case {
        std::string json;
        bool ok;
    };
    // The limit has to hold on each path through the reader: a skipped key, a known field, the top
    // level, and a skipped key deep inside known records. In the last case seven levels are open
    // before the 70 brackets start. Without a limit, 100000 levels could exhaust the stack of a
    // recursive reader.
    const Case cases[] = {
        {R"({"Unknown":)" + nested(10) + "}", true},
        {R"({"Unknown":)" + nested(100000) + "}", false},
        {R"({"Unknown":)" + std::string(100000, '[') + "}", false},  // never closed
        {R"({"KeySet":)" + nested(100000) + "}", false},
        {nested(100000), false},
        {R"({"KeySet":[[{"Macro":{"Content":[{"Name":"a","X":)" + nested(70) + "}]}}]]}", false},
    };
    for (const auto& c : cases) {
        Profile p;
        auto st = fromJSON(c.json, p);
        // Only the first 80 characters are shown, as some of these texts are about 200000
        // characters long.
        EXPECT_EQ(st.ok(), c.ok) << c.json.substr(0, 80) << ": " << st.message();
        if (!c.ok) EXPECT_FALSE(st.message().empty());
    }
    Profile p;
    EXPECT_NE(fromJSON(R"({"Unknown":)" + nested(100000) + "}", p).message().find("nesting too deep"),
              std::string::npos);
}

TEST(RecordsCodec, TextThatIsNotJSONOrNotUTF8IsRefused) {
    LEDEffect e;
    // The stray byte 0xFF sits in the value of an unknown key, so skipped strings are checked too.
    // The other two are a second object behind the first and a byte-order mark in front. Writing
    // is more lenient: there a bad byte is replaced.
    for (const std::string bad : {std::string("{\"BLMode\":1,\"x\":\"\xff\"}"), 
                                  std::string("{\"BLMode\":1}{}"), std::string("\xef\xbb\xbf{}")})
        EXPECT_FALSE(fromJSON(bad, e).ok()) << bad;
}
