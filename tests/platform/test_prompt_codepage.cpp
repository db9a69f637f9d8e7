#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/prompt.h"

TEST(ScriptedPrompt, AnswersInOrderAndRefusesToGuess)
{
    platform::ScriptedPrompt p({"yes", "/tmp/x.txt", "cancel"});
    platform::setPrompt(&p);
    EXPECT_TRUE(platform::confirm("Overwrite?"));
    platform::FileChoice c;
    c.title = "Export to file";
    EXPECT_EQ(platform::prompt().chooseFile(c), "/tmp/x.txt");
    EXPECT_EQ(platform::prompt().chooseFile(c), std::nullopt);
    EXPECT_THROW(platform::confirm("Again?"), platform::UnansweredQuestion);
    EXPECT_EQ(p.asked.size(), 4u);
    p.lenient = true;
    EXPECT_EQ(platform::ask("x", platform::Buttons::YesNo), platform::Answer::Yes);
    platform::setPrompt(nullptr);
}

TEST(Codepage, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    const std::string utf8 = platform::cp1252ToUtf8(all);
    EXPECT_EQ(platform::utf8ToCp1252(utf8), all);
    EXPECT_EQ(platform::cp1252ToUtf8("\x80\xB0"), "\xE2\x82\xAC\xC2\xB0");  // euro, degree
    EXPECT_EQ(platform::utf8ToCp1252("\xE2\x98\x83"), "?");                 // snowman has no byte
    EXPECT_FALSE(platform::fitsCp1252("\xE2\x98\x83"));
}
