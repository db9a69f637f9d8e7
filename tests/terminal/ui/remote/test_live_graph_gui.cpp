// The live graph window offscreen over the CTS files of fixtures/live: one
// line per station in its slot's colour, the mark and the four labels of
// each station beside the chart, the bottom axis ending now, hiding the
// window removing every station, and a station with one reading shown as a
// dot. KV_SCREENSHOT=path saves a picture of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"
#include "terminal/comm/remote/remote_fixture.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/remote/live_graph_dlg.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace kvui;
using remotetest::at;

TEST(LiveGraphGui, StationsBesideTheChartAndHidingRemovesThem)
{
    kvtest::TempDir dir{"live-graph-gui"};
    fs::copy(kvtest::sourceDir() / "tests/terminal/ui/remote/fixtures/live", dir.path());
    TQrTCPread c;
    TDateTime now = at(2024, 5, 10, 10, 30, 0);
    c.Now = [&now] { return now; };
    for (const auto& [name, prefix, volts] :
         {std::tuple{"Kaia", "kaia", 12.6}, std::tuple{"Boyen", "boyen", 11.84}, std::tuple{"Nord", "nord", -1e100}}) {
        TCPlogStnArrRec s;
        s.StnName = name;
        s.StnPrefix = prefix;
        s.StnFolder = dir.str() + "/";
        s.Voltage = volts;
        c.Stations.push_back(s);
    }

    TdlgLiveGraph w(nullptr);
    w.EnsureBuilt();  // as the program's form variable gives it
    w.logic.ReadOut = &c;
    EXPECT_EQ(w.windowTitle(), "Turbidity");
    EXPECT_EQ(w.size(), QSize(800, 550));
    EXPECT_EQ(w.minimumSize(), QSize(500, 550));
    EXPECT_EQ(w.AddStation(0), 4);
    EXPECT_EQ(w.AddStation(1), 2);
    EXPECT_EQ(w.AddStation(2), 0);
    w.show();
    QApplication::processEvents();
    w.ChartQR1->replot();

    ASSERT_EQ(w.Slots().size(), 3u);
    const char* texts[3][4] = {{"Kaia", "Turb: 3.40 FTU", "Depth: 6.25 m", "Voltage: 12.6 V"},
                               {"Boyen", "Turb: 1.75 FTU", "Depth: 4.50 m", "Voltage: 11.8 V"},
                               {"Nord", "Turb: No data", "Depth: No data", "Voltage: No data"}};
    const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        const auto& s = w.Slots()[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.name->text(), texts[i][0]);
        EXPECT_EQ(s.turbidity->text(), texts[i][1]);
        EXPECT_EQ(s.depth->text(), texts[i][2]);
        EXPECT_EQ(s.voltage->text(), texts[i][3]);
        EXPECT_EQ(s.series->pen().color(), colours[i]) << i;
        EXPECT_EQ(s.mark->colour(), TLiveGraph::kSlotColours[i]);
        // Each station's row of marks and labels 70 pixels below the one before.
        EXPECT_EQ(s.name->y() - w.lbl1->y(), 70 * i);
        EXPECT_EQ(s.turbidity->y() - s.name->y(), 16);
        EXPECT_EQ(s.voltage->y() - s.name->y(), 48);
        EXPECT_TRUE(s.mark->isVisible() && s.voltage->isVisible());
        // The chart's right edge lies left of the labels.
        EXPECT_LT(w.ChartQR1->mapTo(&w, QPoint(w.ChartQR1->width(), 0)).x(), s.name->mapTo(&w, QPoint(0, 0)).x());
    }
    EXPECT_EQ(w.Slots()[2].series->Count(), 1);  // the placeholder
    EXPECT_FALSE(w.shp1->isVisible() || w.lbl1->isVisible());
    EXPECT_FALSE(w.Remove1->isEnabled());

    // The bottom axis ends now and begins with the oldest point; the left
    // axis holds every line.
    const QCPRange bottom = w.ChartQR1->BottomRange();
    EXPECT_NEAR(bottom.upper, now, 1e-9);
    EXPECT_NEAR(bottom.lower, at(2024, 5, 9, 11, 0, 0), 1e-9);
    const QCPRange left = w.ChartQR1->LeftRange();
    EXPECT_LE(left.lower, 0.0);
    EXPECT_GE(left.upper, 3.40);

    if (const char* shot = std::getenv("KV_SCREENSHOT"); shot && *shot)
        w.grab().save(QString::fromUtf8(shot));

    w.btClose->click();
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.Slots().empty());
    EXPECT_TRUE(w.logic.Series.empty());
    // The next showing starts empty and takes a station afresh.
    EXPECT_EQ(w.AddStation(1), 2);
    EXPECT_EQ(w.Slots().size(), 1u);
    EXPECT_EQ(w.Slots()[0].name->text(), "Boyen");
}

TEST(LiveGraphGui, StationWithOneReadingShowsItAsADot)
{
    kvtest::TempDir dir{"live-graph-one"};
    kvtest::writeFileBytes(dir / "solo_20240510_100000_CTS.txt",
                           "#Q61 Solo\r\n#Date - Time - Turb - Press\r\n2024-05-10 10:20:00 2.50 3.0\r\n");
    TQrTCPread c;
    const TDateTime now = at(2024, 5, 10, 10, 30, 0);
    c.Now = [now] { return now; };
    for (const char* name : {"solo", "none"}) {
        TCPlogStnArrRec s;
        s.StnName = name;
        s.StnPrefix = name;
        s.StnFolder = dir.str() + "/";
        c.Stations.push_back(s);
    }
    TdlgLiveGraph w(nullptr);
    w.EnsureBuilt();  // as the program's form variable gives it
    w.logic.ReadOut = &c;
    EXPECT_EQ(w.AddStation(0), 1);
    EXPECT_EQ(w.AddStation(1), 0);  // only the placeholder: nothing to show
    w.show();
    QApplication::processEvents();
    w.ChartQR1->replot();
    EXPECT_EQ(w.Slots()[0].turbidity->text(), "Turb: 2.50 FTU");

    // Pixels of each slot's colour on the chart: red for the reading at
    // 10:20 with 2.50, none of the placeholder's green.
    const QImage img = w.ChartQR1->grab().toImage();
    const double x = w.ChartQR1->xAxis->coordToPixel(at(2024, 5, 10, 10, 20, 0));
    const double y = w.ChartQR1->yAxis->coordToPixel(2.5);
    int red = 0, green = 0, redNear = 0;
    for (int py = 0; py < img.height(); ++py)
        for (int px = 0; px < img.width(); ++px) {
            const QColor p = img.pixelColor(px, py);
            const bool isRed = p.red() > 200 && p.green() < 60 && p.blue() < 60;
            red += isRed;
            green += p.green() > 100 && p.red() < 60 && p.blue() < 60;
            redNear += isRed && std::abs(px - x) <= 4 && std::abs(py - y) <= 4;
        }
    EXPECT_GE(redNear, 9) << "the reading is drawn where it belongs";
    EXPECT_EQ(red, redNear) << "and nothing else in red";
    EXPECT_EQ(green, 0) << "the placeholder is not drawn";
    if (const char* shot = std::getenv("KV_SCREENSHOT"); shot && *shot)
        w.grab().save(QString::fromUtf8(shot) + ".one.png");
}
