// The quick guide's contents: its topics in their order, which topic a title
// opens, the topic each wizard page asks for, and the text form of the topics.
#include "extension/import/conversion_wizard.h"
#include "extension/import/quick_guide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens each byte to one char16_t, which is right only for ASCII, as all titles here are.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST(QuickGuide, TopicsInOrderAndTheTopicATitleOpens)
{
    // Density and Sigma T is at position 15 of this list.
    const std::vector<std::string> titles = {
        "Start here", "Detect and terminal", "Download and save text", "Open and import files",
        "Convert and export", "Merge files", "Lists, graphs and print", "Interval and TIME/DATE",
        "Setup and Help", "System evaluation", "Conversions and formulas", "Conductivity and salinity",
        "Temperature", "Pressure and air pressure", "Depth: modes and fjords", "Density and Sigma T",
        "Sound velocity", "Oxygen: saturation and units", "Oxygen: deep water and alternatives",
        "Turbidity: FTU, NTU and FNU", "Fluorescence", "PAR and light units", "RTA370 measurement chain",
        "TEOS-10 and other choices", "Further reading", "GSW licence"};
    const std::vector<vyt::GuideTopic>& topics = vyt::guideTopics();
    ASSERT_EQ(topics.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(topics[i].title, u16(titles[i])) << i;
        // Mapping each title back to its own position also requires titles to be distinct.
        EXPECT_EQ(vyt::guideTopicIndex(u16(titles[i])), i) << titles[i];
    }

    // Anything but an exact title opens "Start here".
    for (const char* other : {"", "density and sigma t", "Density and Sigma T ", "Density", "Index"})
        EXPECT_EQ(vyt::guideTopicIndex(u16(other)), 0u) << other;
}

TEST(QuickGuide, TextsHaveWindowsLineEnds)
{
    for (const vyt::GuideTopic& t : vyt::guideTopics()) {
        const std::string title(t.title.begin(), t.title.end());
        // Stops before text.back() below could run on an empty text.
        ASSERT_FALSE(t.text.empty()) << title;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            if (t.text[i] == u'\n') {
                // Every LF needs a CR just before it; i > 0 keeps the read inside the text.
                EXPECT_TRUE(i > 0 && t.text[i - 1] == u'\r') << title << " at " << i;
            }
            if (t.text[i] == u'\r') {
                // Every CR needs an LF after it, so a lone CR fails too.
                EXPECT_TRUE(i + 1 < t.text.size() && t.text[i + 1] == u'\n') << title << " at " << i;
            }
        }
        EXPECT_NE(t.text.back(), u'\n') << title;
    }
}

TEST(QuickGuide, EachWizardPageOpensItsTopic)
{
    vyt::Wizard w;
    // "__WATER" asks for Sound velocity and Cond2 for Conversions and formulas; C and S share one
    // topic, as do OX and OxR.
    w.pages = {"C", "S", "T", "P", "__WATER", "OX", "OxR", "Par", "OF", "OT", "Cond2"};
    const std::vector<std::string> expected = {
        "Conductivity and salinity", "Conductivity and salinity", "Temperature", "Depth: modes and fjords",
        "Sound velocity", "Oxygen: saturation and units", "Oxygen: saturation and units", "PAR and light units",
        "Fluorescence", "Turbidity: FTU, NTU and FNU", "Conversions and formulas"};
    for (w.page = 0; w.page < w.pages.size(); ++w.page) {
        const std::u16string topic = vyt::guideTopic(w);
        EXPECT_EQ(topic, u16(expected[w.page])) << w.pages[w.page];
        // Unknown titles fall back to 0 and no page here wants Start here, so a nonzero index
        // shows the title exists.
        EXPECT_NE(vyt::guideTopicIndex(topic), 0u) << w.pages[w.page];  // a title the guide has
    }
    // The loop leaves page at pages.size(), one past the last field page.
    EXPECT_EQ(vyt::guideTopic(w), u"TEOS-10 and other choices");  // the supporting-values page
    // 15 is Density and Sigma T in the title list above.
    EXPECT_EQ(vyt::guideTopicIndex(vyt::kDensityGuideTopic), 15u);
}

} // namespace
