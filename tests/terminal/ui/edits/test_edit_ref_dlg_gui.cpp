// "Edit starting time" as the user sees it: the headings over the series
// list, and each series' numbers, date and time painted under their headings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/edits/edit_ref_dlg.h"

using namespace kvdata;
using namespace kvui;

namespace {

using InkRun = std::pair<int, int>;  // first and last column with ink

// The colour most pixels of line y of the band have (a highlight may shade
// from one line to the next).
QRgb background(const QImage& img, const QRect& band, int y)
{
    std::map<QRgb, int> count;
    for (int x = band.left(); x <= band.right(); ++x)
        ++count[img.pixel(x, y)];
    return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// The runs of columns of the band that hold ink (anything but the
// background of its line), runs less than `join` columns apart taken as
// one: the glyphs of a word or a number stand closer than that, columns
// farther apart.
std::vector<InkRun> inkRuns(const QImage& img, const QRect& band, int join = 6)
{
    std::vector<QRgb> bg;
    for (int y = band.top(); y <= band.bottom(); ++y)
        bg.push_back(background(img, band, y));
    std::vector<InkRun> runs;
    for (int x = band.left(); x <= band.right(); ++x) {
        bool ink = false;
        for (int y = band.top(); y <= band.bottom() && !ink; ++y)
            ink = img.pixel(x, y) != bg[std::size_t(y - band.top())];
        if (!ink)
            continue;
        if (!runs.empty() && x - runs.back().second <= join)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

int overlap(const InkRun& a, const InkRun& b) { return std::min(a.second, b.second) - std::max(a.first, b.first) + 1; }

class EditRefDialog : public fstest::FileSetTest {};

TEST_F(EditRefDialog, EachValueStandsUnderItsHeading)
{
    // Three series (make_sets.py "three"): numbers 1..30, 101..130 and
    // 201..230, starting 24-03-05 13:07:09, 24-03-05 15:00:00, 24-03-06 08:30:00.
    make({"three"});
    ASSERT_TRUE(open("THREE"));
    const std::vector<std::vector<QString>> rows = {
        {"1", "1", "30", "30", "24.03.05", "13:07:09"},
        {"2", "101", "130", "30", "24.03.05", "15:00:00"},
        {"3", "201", "230", "30", "24.03.06", "08:30:00"},
    };
    const QStringList headings = {"Ser", "First", "Last", "Count", "Date", "Time"};

    TEditRefDlg dlg(nullptr);
    dlg.show();
    dlg.FormShow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QListWidget* list = dlg.ListBox1;
    QWidget* view = list->viewport();
    const QPoint viewAt = view->mapTo(&dlg, QPoint(0, 0));

    // The labels over the list, left to right.
    std::vector<QLabel*> heads;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (l->isVisible() && l->mapTo(&dlg, QPoint(0, l->height())).y() <= list->mapTo(&dlg, QPoint(0, 0)).y())
            heads.push_back(l);
    const auto leftOf = [&](QLabel* l) { return l->mapTo(&dlg, QPoint(0, 0)).x(); };
    std::sort(heads.begin(), heads.end(), [&](QLabel* a, QLabel* b) { return leftOf(a) < leftOf(b); });
    std::vector<std::string> headTexts, expectedHeads;
    for (QLabel* l : heads)
        headTexts.push_back(l->text().toStdString());
    for (const QString& h : headings)
        expectedHeads.push_back(h.toStdString());
    EXPECT_EQ(headTexts, expectedHeads);

    // Each row holds its series' values.
    ASSERT_EQ(list->count(), 3);
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string> values, expected;
        for (const QString& v : list->item(r)->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            values.push_back(v.toStdString());
        for (const QString& v : rows[r])
            expected.push_back(v.toStdString());
        EXPECT_EQ(values, expected) << "row " << r;
    }

    // Where the headings and the values are painted.
    const QImage img = dlg.grab().toImage();
    ASSERT_EQ(img.size(), dlg.size());  // one image pixel per widget pixel
    int top = dlg.height(), bottom = 0;
    for (QLabel* l : heads) {
        top = std::min(top, l->mapTo(&dlg, QPoint(0, 0)).y());
        bottom = std::max(bottom, l->mapTo(&dlg, QPoint(0, l->height() - 1)).y());
    }
    const QRect lineBand(viewAt.x() + 2, top, view->width() - 4, bottom - top + 1);
    const std::vector<InkRun> headInk = inkRuns(img, lineBand);
    ASSERT_EQ(headInk.size(), 6u) << "one run of ink per heading";

    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const QRect item = list->visualItemRect(list->item(r));
        const QRect band(viewAt.x() + item.left() + 2, viewAt.y() + item.top() + 2, item.width() - 4,
                         item.height() - 4);
        const std::vector<InkRun> ink = inkRuns(img, band);
        ASSERT_EQ(ink.size(), 6u) << "one run of ink per value";
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(headings[c].toStdString());
            // The value lies under its own heading, more than under any other.
            int best = 0;
            for (int h = 1; h < 6; ++h)
                if (overlap(ink[c], headInk[h]) > overlap(ink[c], headInk[best]))
                    best = h;
            EXPECT_GT(overlap(ink[c], headInk[c]), 0);
            EXPECT_EQ(best, c);
            // Numbers end where their headings end; date and time begin
            // where theirs begin (a glyph's bearing apart).
            if (c < 4)
                EXPECT_NEAR(ink[c].second, headInk[c].second, 3);
            else
                EXPECT_NEAR(ink[c].first, headInk[c].first, 3);
        }
    }
}

} // namespace
