// A page's frame is split, never rebuilt: the payload reaches the handler as the page wrote it.
#include "shell/page_frame.hpp"

#include <gtest/gtest.h>

#include "shell/message.hpp"

using namespace telvik::shell;

TEST(PageFrame, PayloadKeepsThePagesText) {
    struct Case {
        std::string frame;
        std::optional<std::string> payload;  // nullopt: absent
    } cases[] = {
        {R"({"id":3,"name":"SetDPI","payload":{"b" : [1, 2.50, "\u00e9"],"a":null}})", R"({"b" : [1, 2.50, "\u00e9"],"a":null})"},
        {R"({"name":"X","payload":null})", "null"},
        {R"({"name":"X","payload":"zh"})", R"("zh")"},
        {R"({"name":"X","payload": 12 , "id":1})", "12"},
        {R"({"name":"X"})", std::nullopt},
        // Deep, but only carried: the handler's decode refuses it, nothing here recurses.
        {R"({"name":"X","payload":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
         std::string(100000, '[') + std::string(100000, ']')},
    };
    // Each case parses into a fresh frame, so a payload from the case before cannot pass for this
    // one's.
    for (const auto& c : cases) {
        PageFrame f;
        ASSERT_TRUE(parsePageFrame(c.frame, f).ok()) << c.frame.substr(0, 60);
        // Comparing optionals keeps a missing payload apart from one that is the text null: the
        // first gives nullopt, the second the four characters.
        EXPECT_EQ(f.payload.present() ? std::optional<std::string>(f.payload.text) : std::nullopt, c.payload);
    }
    // Without a payload, the id and name must still come through.
    PageFrame f;
    ASSERT_TRUE(parsePageFrame(R"({"id":7,"name":"GetDPI"})", f).ok());
    EXPECT_EQ(f.id, 7);
    EXPECT_EQ(f.name, "GetDPI");
}

TEST(PageFrame, RefusesWhatIsNotAnObjectMessage) {
    // In order: an array, a broken literal, a name that is a number, an object that is never
    // closed, and 100000 open brackets, which must be refused without exhausting the stack.
    for (const std::string bad : {std::string("[1]"), std::string("nul"), std::string(R"({"name":5})"),
                                  std::string(R"({"name":"X","payload":[1])"), std::string(100000, '[')}) {
        PageFrame f;
        EXPECT_FALSE(parsePageFrame(bad, f).ok()) << bad.substr(0, 40);
    }
}

TEST(PageFrame, LogLinesAreCut) {
    // One MiB of payload must shrink to a line under 400 bytes that still begins with the name and
    // the start of the payload.
    std::string huge(1 << 20, 'x');
    std::string line = describe(Message{"SetDPI", huge});
    EXPECT_LT(line.size(), 400u);
    EXPECT_EQ(line.rfind("{Name:SetDPI Payload:xxx", 0), 0u);
    // A cut never splits a character.
    std::string wide;
    // In UTF-8 this character takes two bytes, so 200 of them make the 400 bytes named in the
    // cut's suffix. The suffix starts at byte 300, after 150 whole characters.
    for (int i = 0; i < 200; ++i) wide += "\u00e9";
    std::string cut = cutForLog(wide);
    EXPECT_EQ(cut.find("... (400 bytes)"), 300u);
}
