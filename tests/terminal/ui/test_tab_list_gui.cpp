// Rows painted in tab-stop columns, and fitting a list column to its widest
// text by double-clicking its header divider.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

#include "platform/clock.h"
#include "terminal/ui/tab_list.h"

using namespace kvui;

namespace {

int width(const std::string& s) { return static_cast<int>(s.size()) * 7; }  // a 7-pixel font

TEST(TabList, ColumnsFromTabsAndVerticalTabs)
{
    TTabList t;
    t.SetTab(0, 5);
    t.SetTab(1, 100);
    t.SetTab(2, 160);
    t.SetTab(100, 999);  // beyond the last stop: nothing changes
    EXPECT_EQ(t.Tabs[99], 0);

    using S = TTabList::Segment;
    auto layout = [&](const std::string& text) {
        std::vector<std::pair<int, std::string>> out;
        for (const S& s : t.Layout(text, width))
            if (!s.text.empty())
                out.emplace_back(s.x, s.text);
        return out;
    };
    // "A", TAB, "12.5", VT: A at 5, 12.5 ending at the second stop (160).
    EXPECT_EQ(layout("A\t12.5\v"), (std::vector<std::pair<int, std::string>>{{5, "A"}, {160 - 28, "12.5"}}));
    // Text behind the vertical tab is drawn left-aligned at that stop.
    EXPECT_EQ(layout("A\t12.5\vkg"),
              (std::vector<std::pair<int, std::string>>{{5, "A"}, {132, "12.5"}, {160, "kg"}}));
    EXPECT_EQ(layout("one\ttwo"), (std::vector<std::pair<int, std::string>>{{5, "one"}, {100, "two"}}));
}

TEST(TabList, DrawsWhereTheLayoutSays)
{
    TTabList t;
    t.SetTab(0, 10);
    t.SetTab(1, 80);
    t.SetTab(2, 150);
    QImage img(200, 20, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setBrush(Qt::white);
        p.setPen(Qt::black);
        t.DrawItem(p, QRect(0, 0, 200, 20), 16, "W\tW\v");
    }
    // The background was filled over the given height only.
    EXPECT_EQ(img.pixel(190, 2), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(190, 18), qRgb(0, 0, 0));
    // Ink of the left column begins at 10; the right-aligned one ends by 150.
    auto inkColumns = [&](int from, int to) {
        int first = -1, last = -1;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 16; ++y)
                if (img.pixel(x, y) != qRgb(255, 255, 255)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    const auto left = inkColumns(0, 60);
    EXPECT_GE(left.first, 10);
    EXPECT_LE(left.first, 14);
    const auto right = inkColumns(60, 200);
    EXPECT_LE(right.second, 150);
    EXPECT_GE(right.second, 140);
}

// The header is as high as its captions: one fitted while hidden is fitted
// when shown, one already shown at once, and either way it follows its
// captions from two lines down to one.
TEST(TabList, TheHeaderTakesTheHeightOfItsCaptionsWhenShown)
{
    HeaderListBox box;
    box.resize(300, 200);
    QHeaderView* header = box.header();
    const int oneLine = header->fontMetrics().height();

    box.setSections({"Depth\n[m]", "T"}, {60, 60});
    EXPECT_EQ(header->maximumHeight(), QWIDGETSIZE_MAX);  // not measured while hidden
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const int twoLines = header->height();
    EXPECT_EQ(header->maximumHeight(), twoLines);
    EXPECT_GE(twoLines, 2 * oneLine);

    box.setSections({"Depth", "T"}, {60, 60});
    EXPECT_EQ(header->maximumHeight(), header->minimumHeight());
    EXPECT_LT(header->maximumHeight(), twoLines);
    EXPECT_GE(header->maximumHeight(), oneLine);

    // Hidden again and given two lines: it is as high as before once shown.
    box.hide();
    box.setSections({"Depth\n[m]", "T"}, {60, 60});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(header->maximumHeight(), twoLines);
}

TEST(TabList, CaptionsAreMeasuredInTheHeadersOwnFont)
{
    // A plain header view measures in bold; the caption header measures the
    // text as it paints it, and still leaves it room.
    const QString caption = "Conductivity [mS/cm] WWWWWWWWWW";
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({caption});
    CaptionHeader own;
    QHeaderView bold(Qt::Horizontal);
    own.setModel(&model);
    bold.setModel(&model);
    QFont boldFont = own.font();
    boldFont.setBold(true);
    const int regularWidth = own.fontMetrics().horizontalAdvance(caption);
    ASSERT_LT(regularWidth, QFontMetrics(boldFont).horizontalAdvance(caption));  // the font has a wider bold

    const QSize s = own.sizeHint();
    EXPECT_GE(s.width(), regularWidth);
    EXPECT_LT(s.width(), bold.sizeHint().width());
    EXPECT_GE(s.height(), own.fontMetrics().height());
}

class DividerClick : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setWaiter(&clock);
        box.setSections({"Name", "Type"}, {60, 60});
        box.setRows({"Bergen harbour north;Q61", "Oslo;KTR9"});
        box.resize(300, 200);
    }
    void TearDown() override { platform::setWaiter(nullptr); }
    platform::FakeWaiter clock;
    HeaderListBox box;
    TTrackDeviderClick tracker{&box};
};

TEST_F(DividerClick, TwoClicksCloseTogetherFitTheColumn)
{
    const QFontMetrics listFm(box.list()->font());
    const int widest = listFm.horizontalAdvance("Bergen harbour north");
    // Two clicks 0.5 s apart change nothing.
    tracker.HeaderClick(58);
    tracker.ApplyWidth();
    clock.advance(500);
    tracker.HeaderClick(58);
    tracker.ApplyWidth();
    EXPECT_EQ(box.header()->sectionSize(0), 60);
    // 0.2 s apart near the right edge of "Name": the mouse-up fits it.
    clock.advance(200);
    tracker.HeaderClick(58);
    EXPECT_EQ(box.header()->sectionSize(0), 60);  // applied on mouse-up
    tracker.ApplyWidth();
    EXPECT_EQ(box.header()->sectionSize(0), std::max(widest, QFontMetrics(box.header()->font()).horizontalAdvance("Name") + 8) + 11);
}

TEST_F(DividerClick, ASectionThatTakesNoClickGetsItsMinimumWidth)
{
    box.setSectionAllowsClick(1, false);
    box.setSectionMinWidth(1, 25);
    tracker.HeaderClick(118);
    clock.advance(100);
    tracker.HeaderClick(118);  // within 10 pixels of the second divider
    tracker.ApplyWidth();
    EXPECT_EQ(box.header()->sectionSize(1), 25 + 11);
}

TEST_F(DividerClick, RealMouseClicksOnTheHeader)
{
    box.show();
    QApplication::processEvents();
    QWidget* vp = box.header()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(58, 5));
    clock.advance(100);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(58, 5));
    EXPECT_GT(box.header()->sectionSize(0), 60);
}

} // namespace
