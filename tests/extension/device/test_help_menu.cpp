// How the terminal program's Help menu is recognised among the menu bar's
// items, whatever letter carries the accelerator.
#include "extension/device/help_menu.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpMenu, RecognisedByItsCaption)
{
    struct Case {
        std::u16string caption;
        bool help;
    } cases[] = {
        {u"&Help", true},  {u"He&lp", true},    {u"HELP", true},      {u"help", true},     {u"&&He&lp&", true},
        {u"Help me", false}, {u"&Help...", false}, {u"Hel", false},   {u"", false},        {u" Help", false},
        {u"Hjelp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vytupdate::isHelpMenuCaption(c.caption), c.help) << std::string(c.caption.begin(), c.caption.end());

    // Only the first 127 characters of a caption are read.
    EXPECT_TRUE(vytupdate::isHelpMenuCaption(std::u16string(123, u'&') + u"Help" + u" and more"));
    EXPECT_FALSE(vytupdate::isHelpMenuCaption(std::u16string(124, u'&') + u"Help"));
}

} // namespace
