// The multigraph window on a real cast (written by the fixture script): the
// channels of the set, the down-cast against depth and the whole cast against
// time, the read-out, zooming, undoing and scrolling with the mouse, dragging
// an axis end, a live feed that follows the newest point, the clipboard image,
// the extension events, which reach the stand-in extension library, points on
// the limits of the axes drawn in sight, the oxygen concentration named in
// the chosen oxygen unit, read-outs wide enough for a full-ocean depth, the
// caption following the set opened, and ten axes side by side all labelled.
// Set KV_GRAPH_PNG_DIR to keep the drawings as PNG files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/settings.h"
#include "../gui_helpers.h"
#include "../stub_extension/stub_control.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/globals.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/graphs/main_graph.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/program_window.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

// The cast's depth of record i, as the fixture script writes it.
double castDepth(int i)
{
    if (i < 200) {
        double d = 0.5 + 11.5 * i / 199 + (i > 0 && i < 199 ? 0.4 * std::sin(i / 3.0) : 0);
        return std::max(d, 0.5);
    }
    return 12.0 - 11.5 * (i - 200) / 99;
}

// Pixels of a colour inside the plot.
int colourPixels(TMChartQR* c, const QImage& img, const QColor& colour)
{
    const QRect area = c->PlotRect();
    int n = 0;
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x = area.left() + 1; x < area.right(); ++x)
            n += img.pixelColor(x, y) == colour;
    return n;
}

class Multigraph : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        if (IsSkipped())
            return;
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(kvtest::StubExtension::folder());
        stub.reset();
        DepthMode = 0;
        // Printing is not installed here: a print hook an earlier test
        // installed is not this window's.
        MultigraphPrintHook = nullptr;
        make({scenario});
        start();
    }
    void TearDown() override
    {
        stop();
        ExtensionBinding::instance().resetForTests();
        fstest::FileSetTest::TearDown();
    }

    // A main window that reads the settings as stored, with the set open
    // (the series the selection dialog offers) and its multigraph shown.
    void start()
    {
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallExportCommands(*form);
        InstallMainGraph(*form);
        InstallMultigraph(*form);
        form->resize(1000, 760);
        form->show();
        guitest::openConfirmed(base(setName) + ".KV5", [this] { form->sbtnOpen->click(); });
        ASSERT_TRUE(RecordsLoaded);
        if (lastRecord >= 0)
            ASSERT_EQ(SelLast, lastRecord);
        ASSERT_TRUE(form->sbtnMgraph->isEnabled());
        form->sbtnMgraph->click();
        w = MultigraphInstance;
        ASSERT_NE(w, nullptr);
        w->resize(900, 640);
        QApplication::processEvents();
        chart = w->MChartQR1;
        chart->replot();
    }
    void stop()
    {
        delete MultigraphInstance;
        w = nullptr;
        chart = nullptr;
        form.reset();
    }

    QImage render(const char* name)
    {
        QImage img = chart->toPixmap(chart->width(), chart->height()).toImage();
        if (const char* keep = std::getenv("KV_GRAPH_PNG_DIR"))
            img.save(QString::fromUtf8(keep) + "/" + name + ".png");
        return img;
    }

    // Drags on the chart with a button, in steps, as a hand would.
    void drag(Qt::MouseButton button, QPoint from, QPoint to)
    {
        QTest::mousePress(chart, button, Qt::NoModifier, from);
        for (int k = 1; k <= 4; ++k) {
            const QPoint at = from + (to - from) * k / 4;
            QMouseEvent move(QEvent::MouseMove, at, chart->mapToGlobal(at), Qt::NoButton, button, Qt::NoModifier);
            QApplication::sendEvent(chart, &move);
        }
        QTest::mouseRelease(chart, button, Qt::NoModifier, to);
    }

    kvtest::StubExtension stub;
    guitest::NoTimers timers;
    std::unique_ptr<TForm1> form;
    TdlgMchart* w = nullptr;
    TMChartQR* chart = nullptr;
    // The set opened: the scenario of the fixture script, its base name and
    // its last selected record (-1: not checked).
    std::string scenario = "cast", setName = "CAST";
    int32_t lastRecord = 299;
};

// A cast of 900 records from 0.5 m to 500 m whose deep two thirds all have
// its largest salinity, 34.9: the smallest and largest salinity,
// temperature and depth lie on the ends of their axes.
class MultigraphUniformDeepWater : public Multigraph {
protected:
    MultigraphUniformDeepWater()
    {
        scenario = "tsdeepmax";
        setName = "TSMAX";
        lastRecord = 899;
    }
};

// A set with an oxygen sensor: seven records of one down-cast at 755 mmHg,
// the last at 13 dbar, 8.6 degrees, salinity 34.9 and 86.5 % saturation.
class MultigraphOxygen : public Multigraph {
protected:
    MultigraphOxygen()
    {
        scenario = "stdcast";
        setName = "STDCAST";
        lastRecord = 6;
    }
    // The oxygen unit as the settings keep it: 1 mg/l, 2 ml/l, 3 µmol/l, 4 µmol/kg.
    static void storeOxygenUnit(int setting)
    {
        platform::Registry reg(platform::Hive::CurrentUser);
        ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Settings", true));
        reg.writeInteger("OxUnit", setting);
    }
};

// The set with both optional channels: every one of the ten parameters,
// the depth among them once the base is time.
class MultigraphAllChannels : public Multigraph {
protected:
    MultigraphAllChannels()
    {
        scenario = "two_channels";
        setName = "TWOCH";
        lastRecord = -1;
    }
};

// The set of a probe that gives depth with four decimals and salinity and
// conductivity with three; its first series has a chart datum of 1.25 m.
class MultigraphFullSet : public Multigraph {
protected:
    MultigraphFullSet()
    {
        scenario = "full";
        setName = "FULL";
        lastRecord = -1;
    }
};

// The pixels a line edit has for its text: its contents less the frame, the
// text margins and the two pixels it keeps on either side of the text.
int textRoom(const QLineEdit* e)
{
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->contentsRect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    return contents.marginsRemoved(e->textMargins()).width() - 2 * 2;
}

// Whether the edit shows its text from the first character on, with the
// cursor at its end (where setting the text leaves it).
bool showsFirstCharacter(QLineEdit* e)
{
    e->setCursorPosition(static_cast<int>(e->text().size()));
    e->grab();  // the edit scrolls its text while it paints
    const QRect r = e->contentsRect();
    return e->cursorPositionAt(QPoint(r.left() + 1, r.center().y())) == 0;
}

} // namespace

TEST_F(Multigraph, OpensOnTheDownCastWithTheSetsChannelsAndReadout)
{
    // Salinity, conductivity, temperature, sigma-T and sound velocity; no
    // oxygen and no optional channel; depth is the base, so its box is off.
    const bool expected[10] = {false, true, true, true, false, false, true, true, false, false};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(w->chk[i]->isEnabled(), expected[i]) << i;
        EXPECT_EQ(chart->Axis(i).Visible, expected[i]) << i;
    }
    EXPECT_EQ(w->chk[mpSoundVel]->text(), "S. vel.");
    // The deepest record of the cast is 195: the down-cast is records 0..195.
    EXPECT_EQ(w->RangeTurn, 195);
    EXPECT_EQ(chart->Series(mpTemp)->Count(), 196);
    EXPECT_EQ(chart->Series(mpDepth)->Count(), 196);
    EXPECT_EQ(chart->FootText, "Down-cast selected");
    EXPECT_NEAR(chart->Series(mpTemp)->YValue(150), castDepth(150), 1e-4);
    // Depth axis 0 .. deepest point, inverted.
    EXPECT_DOUBLE_EQ(chart->LeftRange().lower, 0);
    EXPECT_NEAR(chart->LeftRange().upper, castDepth(195), 1e-4);
    EXPECT_TRUE(chart->yAxis->rangeReversed());
    // Read-out of the last record (0.5 m, back at the surface).
    EXPECT_EQ(w->edt[mpTemp]->text(), "13.998");
    EXPECT_EQ(w->edt[mpSal]->text(), "30.17");
    EXPECT_EQ(w->edt[mpSoundVel]->text(), "1508.00");
    EXPECT_EQ(w->edt[mpDepth]->text(), "0.50");
    EXPECT_TRUE(w->edt[mpOxSat]->text().isEmpty());
    // Five stacked axes above the plot: each line one axis height above the last.
    const int a = static_cast<int>(chart->AxisPixelHeight());
    EXPECT_EQ(chart->AxisLineY(mpSal), chart->PlotRect().top());
    EXPECT_NEAR(chart->AxisLineY(mpSoundVel) - chart->AxisLineY(mpSigmaT), -a, 1.5);
    EXPECT_GE(chart->AxisLineY(mpSoundVel) - a, 0);

    const QImage img = render("multigraph_depth");
    // Sound velocity covers temperature (its values are 1480 + 2 x temperature).
    for (int p : {mpSal, mpSigmaT, mpSoundVel, mpCond})
        EXPECT_GT(colourPixels(chart, img, chart->Series(p)->pen().color()), 100) << p;

    // Side by side: the axes share the width in two rows.
    w->chkWide->click();
    chart->replot();
    EXPECT_DOUBLE_EQ(chart->Axis(mpSal).Start, 0);
    EXPECT_DOUBLE_EQ(chart->Axis(mpSal).End, 20);
    EXPECT_DOUBLE_EQ(chart->Axis(mpSoundVel).Start, 80);
    EXPECT_EQ(chart->AxisLineY(mpTemp), chart->AxisLineY(mpSal));
    EXPECT_LT(chart->AxisLineY(mpCond), chart->AxisLineY(mpSal));
    render("multigraph_side");

    // Hiding a parameter hides its axis and line.
    w->chk[mpCond]->click();
    EXPECT_FALSE(chart->Axis(mpCond).Visible);
    EXPECT_FALSE(chart->Series(mpCond)->Active());

    // A record without pressure has no depth and no place on the depth axis,
    // which still runs from 0.
    MeasRec(100).Press = -999;
    w->ShowRange(w->RangeFirst, w->RangeLast, w->RangeTurn);
    EXPECT_EQ(chart->Series(mpDepth)->Count(), 195);
    EXPECT_DOUBLE_EQ(chart->LeftRange().lower, 0);
}

TEST_F(Multigraph, TimeBaseShowsTheWholeCastAndDepthBaseComesBack)
{
    w->rbTime->click();
    EXPECT_FALSE(chart->DepthBase);
    EXPECT_EQ(chart->Series(mpTemp)->Count(), 300);
    EXPECT_DOUBLE_EQ(chart->Series(mpTemp)->YValue(299), 299);
    EXPECT_TRUE(w->chk[mpDepth]->isEnabled());
    EXPECT_FALSE(w->chkDowncast->isEnabled());
    chart->replot();
    // 300 samples a second apart: under 600 s, so seconds.
    EXPECT_EQ(chart->TimeUnit.Name, "seconds");
    EXPECT_EQ(w->rbTime->text(), "Time (seconds)");
    render("multigraph_time");

    // Show all points, back to depth: the depths return from the depth series.
    w->chkDowncast->setChecked(true);
    w->rbDepth->click();
    EXPECT_TRUE(chart->DepthBase);
    ASSERT_EQ(chart->Series(mpSal)->Count(), 300);
    for (int i : {0, 150, 195, 250, 299})
        EXPECT_NEAR(chart->Series(mpSal)->YValue(i), castDepth(i), 1e-4) << i;
}

TEST_F(Multigraph, MouseZoomsUndoesScrollsAndDragsAxisEnds)
{
    const QRect plot = chart->PlotRect();
    // Zoom: left-drag right and down over the middle of the plot.
    drag(Qt::LeftButton, QPoint(plot.left() + 40, plot.top() + plot.height() / 4),
         QPoint(plot.left() + 240, plot.top() + plot.height() / 2));
    chart->replot();
    const QCPRange zoomed = chart->LeftRange();
    EXPECT_TRUE(chart->Zoomed);
    EXPECT_NEAR(zoomed.lower, castDepth(195) / 4, 0.5);
    EXPECT_NEAR(zoomed.upper, castDepth(195) / 2, 0.5);

    // Scroll down past the deepest point: the span is kept, the end is the data's.
    for (int k = 0; k < 3; ++k)
        drag(Qt::RightButton, QPoint(plot.center().x(), plot.bottom() - 10),
             QPoint(plot.center().x(), plot.top() + 5));
    chart->replot();
    const QCPRange scrolled = chart->LeftRange();
    EXPECT_NEAR(scrolled.size(), zoomed.size(), 1e-6);
    EXPECT_NEAR(scrolled.upper, chart->DataTop, 1e-6);
    EXPECT_FALSE(chart->Dragged);  // the right click that scrolled opens no menu

    // Undo: left-drag back.
    drag(Qt::LeftButton, QPoint(plot.left() + 240, plot.top() + 200), QPoint(plot.left() + 40, plot.top() + 50));
    chart->replot();
    EXPECT_FALSE(chart->Zoomed);
    EXPECT_DOUBLE_EQ(chart->LeftRange().lower, 0);
    EXPECT_NEAR(chart->LeftRange().upper, castDepth(195), 1e-4);

    // Drag the left end of the salinity axis (on the plot's top edge) past 95 per cent.
    const int y = chart->AxisLineY(mpSal) - 3;
    drag(Qt::LeftButton, QPoint(plot.left() + 10, y), QPoint(plot.right() - 1, y));
    EXPECT_DOUBLE_EQ(chart->Axis(mpSal).Start, 95);
    EXPECT_DOUBLE_EQ(chart->Axis(mpSal).End, 100);
    // Its right end back to the middle: the start keeps 5 per cent away.
    drag(Qt::LeftButton, QPoint(plot.right() - 2, y), QPoint(plot.left() + plot.width() / 2, y));
    EXPECT_NEAR(chart->Axis(mpSal).End, 50, 0.5);
    EXPECT_NEAR(chart->Axis(mpSal).Start, chart->Axis(mpSal).End - 5, 1e-9);
    // The line of the axis now starts there: its smallest value lies the
    // axis' end margin inside that end.
    chart->replot();
    EXPECT_NEAR(chart->Series(mpSal)->keyAxis()->coordToPixel(chart->AxisRange(mpSal).lower),
                chart->PercentX(chart->Axis(mpSal).Start) + AxisEndMargin, 1.0);
    render("multigraph_dragged");
}

TEST_F(Multigraph, LiveFeedFollowsTheNewestPointUnlessTheUserMovedAway)
{
    w->Downloading = true;
    w->ClearSeries();
    w->MChartQR1->LeftAxis.SetMinMax(0, 3);
    for (int i = 0; i <= 120; ++i) {
        w->AddLivePoint(i);
        chart->replot();
        EXPECT_GE(chart->LeftRange().upper + 1e-9, castDepth(i)) << i;
    }
    EXPECT_EQ(w->RangeLast, 120);
    EXPECT_EQ(chart->Series(mpTemp)->Count(), 121);
    // Every temperature lies on its axis: the axis follows the spreading values.
    const QCPRange t = chart->AxisRange(mpTemp);
    EXPECT_LE(t.lower, chart->Series(mpTemp)->Extent().MinX);
    EXPECT_GE(t.upper, chart->Series(mpTemp)->Extent().MaxX);
    render("multigraph_live");

    // The user looks at the top of the cast: new points leave the view alone.
    chart->LeftAxis.SetMinMax(0, 4);
    chart->replot();
    for (int i = 121; i <= 150; ++i)
        w->AddLivePoint(i);
    chart->replot();
    EXPECT_DOUBLE_EQ(chart->LeftRange().lower, 0);
    EXPECT_DOUBLE_EQ(chart->LeftRange().upper, 4);

    // The same record again replaces its point instead of adding one.
    w->AddLivePoint(150);
    EXPECT_EQ(chart->Series(mpTemp)->Count(), 151);
}

TEST_F(Multigraph, ClipboardGetsTheChartWithCaptionAndNames)
{
    w->CopyToClipboard();
    const QImage img = QApplication::clipboard()->image();
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.height(), chart->height());
    EXPECT_GT(img.width(), chart->PlotRect().right());
    if (const char* keep = std::getenv("KV_GRAPH_PNG_DIR"))
        img.save(QString::fromUtf8(keep) + "/multigraph_copy.png");
}

TEST_F(Multigraph, PrintGoesToItsHookAndRefusesAnEmptyChart)
{
    w->PopupMenu->popup(QPoint(0, 0));
    EXPECT_FALSE(w->Print1->isEnabled());  // no printing yet
    w->PopupMenu->hide();
    int printed = 0;
    w->PrintHook = [&](TdlgMchart&) { ++printed; };
    w->PopupMenu->popup(QPoint(0, 0));
    EXPECT_TRUE(w->Print1->isEnabled());
    w->PopupMenu->hide();
    w->Print1->trigger();
    EXPECT_EQ(printed, 1);
    w->ClearSeries();
    w->Print1->trigger();
    EXPECT_EQ(printed, 1);
    ASSERT_FALSE(fstest::shown().empty());
    EXPECT_EQ(fstest::shown().back(), "No data in series");
}

TEST_F(Multigraph, ExtensionEventsReachTheLibraryAndCanTakeOver)
{
    const std::string opened = stub.log();
    const long long window = reinterpret_cast<intptr_t>(w);
    EXPECT_NE(opened.find("4 "), std::string::npos);  // the multigraph button
    EXPECT_NE(opened.find("6 " + std::to_string(window) + " 0 299"), std::string::npos);
    EXPECT_NE(opened.find("8 " + std::to_string(window) + " 299"), std::string::npos);

    // A library that answers event 6 fills the chart itself.
    stub.reset();
    stub.setAnswer(6, 1);
    const int before = chart->Series(mpTemp)->Count();
    w->ShowRange(10, 20, -1);
    EXPECT_EQ(chart->Series(mpTemp)->Count(), before);
    stub.setAnswer(6, 0);

    // Base and all-points clicks raise 18 and 19.
    w->chkDowncast->click();
    w->rbTime->click();
    const std::string clicks = stub.log();
    EXPECT_NE(clicks.find("18 " + std::to_string(window)), std::string::npos);
    EXPECT_NE(clicks.find("19 " + std::to_string(window)), std::string::npos);

    // Closing raises 10 and forgets the instance.
    stub.reset();
    w->OKBtn->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MultigraphInstance, nullptr);
    EXPECT_NE(stub.log().find("10 " + std::to_string(window)), std::string::npos);
}

// Every point of every line is drawn inside the plot, clear of its frame and
// of the vertical axis' line, in depth base and in time base, though the
// cast's smallest and largest values lie on the ends of their axes.
TEST_F(MultigraphUniformDeepWater, PointsOnTheAxisLimitsAreDrawnInsideThePlot)
{
    for (QRadioButton* base : {w->rbDepth, w->rbTime}) {
        SCOPED_TRACE(base->text().toStdString());
        base->click();
        chart->replot();
        const QRect plot = chart->PlotRect();
        const QRect clear(QPoint(plot.left() + 1, plot.top() + 1), QPoint(plot.right() - 1, plot.bottom() - 1));
        int lines = 0;
        for (int i = 0; i < MultigraphParamCount; ++i) {
            TFastLineSeriesQR* s = chart->Series(i);
            if (!s->Active() || s->Count() == 0)
                continue;
            ++lines;
            EXPECT_EQ(s->Count(), 900) << i;
            std::vector<int> hidden;
            for (int k = 0; k < s->Count(); ++k) {
                const QPoint p(static_cast<int>(std::lround(s->keyAxis()->coordToPixel(s->XValue(k)))),
                               static_cast<int>(std::lround(chart->yAxis->coordToPixel(s->YValue(k)))));
                if (!clear.contains(p))
                    hidden.push_back(k);
            }
            EXPECT_TRUE(hidden.empty()) << "line " << i << ": " << hidden.size()
                                        << " points on or past an edge, the first " << hidden.front();
        }
        EXPECT_GE(lines, 5);
    }
}

// The oxygen concentration slot shows the values in the chosen oxygen unit
// and is named in it as the list names its column: the box, the value's
// decimals and the axis name of the copy. With the oxygen on an optional
// channel the slot takes that channel's concentration name, as the list
// does. Names from the parameter descriptor table; values of the last
// record from the oxygen solubility equations.
TEST_F(MultigraphOxygen, ConcentrationSlotIsNamedInTheChosenOxygenUnit)
{
    make({"rinko"});
    struct Case {
        const char* set;
        int setting;
        const char* box;       // also the list's column title
        const char* axisName;
        const char* value;     // of the last record; nullptr: not checked
    } cases[] = {
        {"STDCAST", 1, "mg/l", "Oxygen (mg/l)", "8.00"},
        {"STDCAST", 2, "ml/l", "Oxygen (ml/l)", "5.60"},
        {"STDCAST", 3, "\xC2\xB5mol/l", "Ox (\xC2\xB5mol/l)", "250.06"},
        {"STDCAST", 4, "\xC2\xB5mol/kg", "Ox (\xC2\xB5mol/kg)", nullptr},
        {"RINKO", 2, "OSml/l", "Oxygen (ml/l)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + c.box);
        stop();
        storeOxygenUnit(c.setting);
        setName = c.set;
        lastRecord = std::string(c.set) == "STDCAST" ? 6 : -1;
        ASSERT_NO_FATAL_FAILURE(start());
        EXPECT_NE(std::find(std::begin(ColumnTitles), std::end(ColumnTitles), c.box), std::end(ColumnTitles));
        QCheckBox* box = w->chk[mpOxConc];
        EXPECT_EQ(box->text().toStdString(), c.box);
        EXPECT_TRUE(box->isEnabled() && box->isChecked());
        EXPECT_EQ(MultigraphAxisNames(*w)[mpOxConc], c.axisName);
        if (c.value)
            EXPECT_EQ(w->edt[mpOxConc]->text().toStdString(), c.value);
    }
}

// Every read-out edit shows its whole text up to the largest value the
// instruments give: a full-ocean depth (11000 dbar, read with the set's
// chart datum of 1.25 m and four decimals) as much as 1000 dbar, whose first
// digit an edit too narrow scrolls out of sight. The texts are measured in
// the edit's font against the room the edit has for them.
TEST_F(MultigraphFullSet, ReadoutsShowTheirWholeTextUpToFullOceanDepth)
{
    ASSERT_EQ(SelSeries, 1);
    const int32_t i = SelLast;
    for (const auto& [press, text] : {std::pair{1000.0, "1001.2500"}, std::pair{6000.0, "6001.2500"},
                                      std::pair{11000.0, "11001.2500"}}) {
        SCOPED_TRACE(text);
        MeasRec(i).Press = press;
        MeasRec(i).Sal = 42;
        MeasRec(i).Cond = 70;
        MeasRec(i).Temp = 40;
        MeasRec(i).SoundVel = 1600;
        OxRec(i).OxSat = 250;
        OptStore().SetOpt1(i, 4000);
        w->ShowReadout(i);
        EXPECT_EQ(w->edt[mpDepth]->text().toStdString(), text);
        EXPECT_EQ(w->edt[mpSal]->text().toStdString(), "42.000");
        EXPECT_EQ(w->edt[mpCond]->text().toStdString(), "70.000");
        EXPECT_EQ(w->edt[mpTemp]->text().toStdString(), "40.000");
        EXPECT_EQ(w->edt[mpOxSat]->text().toStdString(), "250.00");
        EXPECT_EQ(w->edt[mpSoundVel]->text().toStdString(), "1600.00");
        EXPECT_EQ(w->edt[mpOpt1]->text().toStdString(), "4000.00");
        for (int p = 0; p < MultigraphParamCount; ++p) {
            QLineEdit* e = w->edt[p];
            if (e->text().isEmpty())
                continue;
            EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(e->text()) + 1, textRoom(e))
                << p << " " << e->text().toStdString();
            EXPECT_TRUE(showsFirstCharacter(e)) << p << " " << e->text().toStdString();
        }
    }

    // The widest text of every parameter with this set's decimals, each
    // edit at the window's usual size and at its smallest.
    const char* widest[MultigraphParamCount] = {"11001.2500", "42.000", "70.000",  "-40.000", "250.00",
                                                "1500.00",    "-99.000", "1600.00", "4000.00", "4000.00"};
    for (const QSize size : {QSize(900, 640), w->minimumSize()}) {
        w->resize(size);
        QApplication::processEvents();
        for (int p = 0; p < MultigraphParamCount; ++p) {
            QLineEdit* e = w->edt[p];
            EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(QString(widest[p])) + 1, textRoom(e))
                << size.width() << " " << p << " " << widest[p];
            EXPECT_TRUE(w->Panel1->rect().contains(e->geometry().translated(e->parentWidget()->mapTo(w->Panel1, QPoint())))) << p;
        }
    }
}

// The caption names the set the window shows: when another set is opened
// with the window open it is renewed from that set (its sensors, its
// instrument and its file name), whether the window was opened by the main
// window's multigraph button or by a read-out that has ended.
TEST_F(Multigraph, CaptionNamesTheSetOpenedLast)
{
    make({"full"});
    EXPECT_EQ(w->windowTitle().toStdString(), "Multigraph - 03.Jun-24 Ref: 1 - CAST");
    const std::string cast = "Multigraph - " + SensorMaskText(0x1F, 0) + " Ref: 4711 - CAST";
    const std::string full = "Multigraph - " + SensorMaskText(0xBF, 5) + " Ref: 4711 - FULL";
    ASSERT_NE(cast.substr(0, cast.size() - 4), full.substr(0, full.size() - 4));

    // Opened by the button, on CAST: FULL opened after it.
    guitest::openConfirmed(base("FULL") + ".KV5", [this] { form->sbtnOpen->click(); });
    ASSERT_EQ(MultigraphInstance, w);
    EXPECT_EQ(w->windowTitle().toStdString(), full);

    // Opened by a read-out into FULL that has ended: CAST opened after it.
    stop();
    start();
    guitest::openConfirmed(base("FULL") + ".KV5", [this] { form->sbtnOpen->click(); });
    CloseMultigraphWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = ShowDownloadMultigraph(*form, form.get(), 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), full.substr(0, full.size() - std::string(" - FULL").size()));
    EndDownloadMultigraph();
    guitest::openConfirmed(base("CAST") + ".KV5", [this] { form->sbtnOpen->click(); });
    ASSERT_EQ(MultigraphInstance, w);
    EXPECT_EQ(w->windowTitle().toStdString(), cast);
}

// All ten parameter axes side by side, at the window's usual size and at
// its smallest: every axis carries labels, drawn where they are seen (inside
// the chart, text on the picture) and none over another.
TEST_F(MultigraphAllChannels, TenAxesSideBySideAreAllLabelled)
{
    w->rbTime->click();
    w->chk[mpDepth]->click();
    w->chkWide->click();
    ASSERT_FALSE(chart->WideGraphs());
    for (int i = 0; i < MultigraphParamCount; ++i)
        ASSERT_TRUE(chart->Axis(i).Visible) << i;
    EXPECT_EQ(w->minimumSize(), QSize(650, 572));
    for (const QSize size : {QSize(900, 640), w->minimumSize()}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        w->resize(size);
        QApplication::processEvents();
        const QImage img = render(("multigraph_ten_side_" + std::to_string(size.width())).c_str());
        EXPECT_TRUE(chart->UnlabelledAxes().empty());
        std::vector<QRect> boxes;
        for (int i = 0; i < MultigraphParamCount; ++i) {
            const auto labels = chart->AxisLabels(i);
            EXPECT_FALSE(labels.empty()) << "axis " << i;
            for (const auto& l : labels) {
                EXPECT_TRUE(chart->rect().contains(l.Box)) << "axis " << i << " " << l.Text.toStdString();
                int dark = 0;
                for (int y = l.Box.top(); y <= l.Box.bottom(); ++y)
                    for (int x = l.Box.left(); x <= l.Box.right(); ++x)
                        dark += qGray(img.pixel(x, y)) < 100;
                EXPECT_GE(dark, 5) << "axis " << i << " " << l.Text.toStdString();
                boxes.push_back(l.Box);
            }
        }
        for (std::size_t a = 0; a < boxes.size(); ++a)
            for (std::size_t b = a + 1; b < boxes.size(); ++b)
                EXPECT_FALSE(boxes[a].intersects(boxes[b]));
    }
}

// A chart too narrow for ten axes of seven-character labels side by side
// names the axes it cannot label; those it labels keep their labels clear
// of each other.
TEST(MultiParameterChart, AxesItCannotLabelAreNamed)
{
    TMChartQR chart;
    chart.resize(240, 300);
    for (int i = 0; i < TMChartQR::kAxisCount; ++i)
        for (int k = 0; k < 10; ++k)
            chart.Series(i)->AddXY(12300 + 10 * i + 7 * k, k);
    chart.SetWideGraphs(false);
    chart.replot();
    const std::vector<int> unlabelled = chart.UnlabelledAxes();
    EXPECT_FALSE(unlabelled.empty());
    std::vector<QRect> boxes;
    for (int i = 0; i < TMChartQR::kAxisCount; ++i) {
        const auto labels = chart.AxisLabels(i);
        const bool named = std::find(unlabelled.begin(), unlabelled.end(), i) != unlabelled.end();
        EXPECT_NE(labels.empty(), !named) << i;
        for (const auto& l : labels)
            boxes.push_back(l.Box);
    }
    EXPECT_FALSE(boxes.empty());
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            EXPECT_FALSE(boxes[a].intersects(boxes[b]));
}
