// The import's windows as real widgets: the wizard's pages and buttons, the
// data window's list, buttons and plot, and the conversion's progress window
// with Cancel while the window thread keeps running.
#include "extension/import/ui/conversion_wizard_window.h"
#include "extension/import/ui/data_window.h"
#include "extension/import/ui/import_windows.h"
#include "extension/import/ui/plot_window.h"
#include "extension/import/ui/progress_window.h"
#include "platform/prompt.h"

#include "seawater_host.h"

#include <gtest/gtest.h>

#include "line_pixels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <qcustomplot.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kvdata;

namespace {

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

QString textOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    return {};
}

// Clicks a button that opens the quick guide; the topic it opened at (the
// guide is closed again), or "" when none opened.
std::string guideOpenedBy(QWidget* button)
{
    std::string topic;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "VYTQuickGuide" && w->isVisible()) {
                topic = w->findChild<QLabel*>("vyt402")->text().toStdString();
                static_cast<QDialog*>(w)->reject();
            }
    });
    qobject_cast<QAbstractButton*>(button)->click();
    return topic;
}

void choose(QWidget* combo, int index) { qobject_cast<QComboBox*>(combo)->setCurrentIndex(index); }

vyt::Data fieldsTable(const std::vector<std::string>& fields, std::size_t rows)
{
    std::vector<std::string> names = {"DATE", "TIME"};
    names.insert(names.end(), fields.begin(), fields.end());
    tabletest::Rows cells;
    for (std::size_t r = 0; r < rows; ++r) {
        const auto [date, time] = vyt::unstamp(vyt::stamp("2024-05-01", "00:00:00") + static_cast<std::int64_t>(r));
        std::vector<std::string> row = {date, time};
        for (std::size_t f = 0; f < fields.size(); ++f)
            row.push_back(fields[f] == "OX" ? "" : std::to_string(10 + static_cast<int>(r % 7) + static_cast<int>(f)));
        cells.push_back(row);
    }
    vyt::Data d = tabletest::make(names, cells);
    d.source = "/data/cast.txt";
    return d;
}

TEST(WizardWindow, PagesTheirControlsAndTheButtons)
{
    scripted().clear();
    scripted().messages.clear();
    const vyt::Data t = fieldsTable({"C", "T", "P", "Par"}, 3);
    vyt::Wizard w;
    w.table = &t;
    w.pages = vyt::wizardPages(t);
    vyt::VYTImportChoices window(w, nullptr);
    window.show();
    EXPECT_EQ(window.objectName(), "VYTImportChoices");
    EXPECT_EQ(window.windowTitle(), "MEVO OV - Convert fields");

    // Conductivity: the frame and the page's own controls.
    EXPECT_EQ(textOf(window.item(101)), "Step 1 of 5: C - Conductivity (mS/cm)");
    EXPECT_EQ(window.item(102)->geometry().topLeft(), QPoint(18, 83));
    // Its own size where the screen has the room, the buttons where they belong.
    EXPECT_EQ(window.size(), QSize(686, 616));
    EXPECT_EQ(QRect(window.item(1)->mapTo(&window, QPoint(0, 0)), window.item(1)->size()), QRect(576, 570, 92, 30));
    EXPECT_EQ(textOf(window.item(1)), "Next >");
    EXPECT_FALSE(window.item(3)->isEnabled());    // Back on the first page
    EXPECT_EQ(guideOpenedBy(window.item(133)), "Conductivity and salinity");
    EXPECT_EQ(textOf(window.item(120)), "Keep original C values");
    EXPECT_FALSE(window.item(132)->isEnabled());
    choose(window.item(102), 1);
    EXPECT_TRUE(window.item(132)->isEnabled());
    choose(window.item(102), 0);
    window.nextOrConvert();

    // Temperature, then pressure: the traversal list shows for profile depth only.
    EXPECT_EQ(textOf(window.item(101)), "Step 2 of 5: T - Temperature (Celsius)");
    EXPECT_TRUE(window.item(101)->isVisible());  // the new page shows in the open window
    EXPECT_TRUE(window.item(3)->isEnabled());
    EXPECT_EQ(window.item(131)->geometry().top(), 239);
    window.nextOrConvert();
    EXPECT_TRUE(window.item(141)->isHidden());
    choose(window.item(102), 3);
    EXPECT_FALSE(window.item(141)->isHidden());
    choose(window.item(102), 0);
    EXPECT_TRUE(window.item(141)->isHidden());
    window.nextOrConvert();

    // PAR converted without its unit stays on its page with the message.
    choose(window.item(102), 1);
    scripted().push("ok");
    window.nextOrConvert();
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Select the source PAR area unit");
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Import");
    EXPECT_EQ(textOf(window.item(101)), "Step 4 of 5: Par - PAR");
    choose(window.item(124), 1);
    window.nextOrConvert();
    EXPECT_EQ(textOf(window.item(101)), "Step 5 of 5: Derived seawater properties");
    EXPECT_EQ(window.item(120), nullptr);
    EXPECT_EQ(guideOpenedBy(window.item(133)), "Sound velocity");
    EXPECT_EQ(guideOpenedBy(window.item(143)), "Density and Sigma T");
    window.nextOrConvert();

    // The supporting page: Convert closes and accepts.
    EXPECT_EQ(textOf(window.item(101)), "Review supporting values and calculation conventions");
    EXPECT_EQ(textOf(window.item(1)), "Convert");
    EXPECT_EQ(guideOpenedBy(window.item(133)), "TEOS-10 and other choices");
    EXPECT_EQ(textOf(window.item(103)), "Depth: Pressure only\nDensity: EOS-80 in-situ density anomaly\n"
                                        "Sound: Original VYT / UNESCO-family");
    window.goBack();
    EXPECT_EQ(textOf(window.item(101)), "Step 5 of 5: Derived seawater properties");
    window.nextOrConvert();
    window.nextOrConvert();
    EXPECT_TRUE(w.closed && w.accepted);
    EXPECT_EQ(w.choices.parConvert, 1);
    EXPECT_EQ(w.choices.parUnit, 1);
    EXPECT_EQ(window.result(), QDialog::Accepted);

    // Cancel closes without accepting.
    vyt::Wizard other;
    other.table = &t;
    other.pages = vyt::wizardPages(t);
    vyt::VYTImportChoices second(other, nullptr);
    qobject_cast<QPushButton*>(second.item(2))->click();
    EXPECT_TRUE(other.closed);
    EXPECT_FALSE(other.accepted);
}

TEST(DataWindow, ListButtonsAndPlot)
{
    vyt::View view = vyt::makeView(fieldsTable({"COUNT", "T", "OX"}, 50), "/data/cast.txt", true);
    vyt::VYTImportData window(std::move(view), nullptr, 0);
    window.resize(1000, 650);
    window.show();
    QApplication::processEvents();

    // The list: one column per field, its label and width; cells as read.
    QTableView* list = window.list();
    EXPECT_EQ(list->model()->rowCount(), 50);
    EXPECT_EQ(list->model()->columnCount(), 5);
    EXPECT_EQ(list->model()->headerData(3, Qt::Horizontal).toString(), "T - Temperature (\u00B0C, Celsius)");
    EXPECT_EQ(list->model()->data(list->model()->index(1, 3)).toString(), "12");
    EXPECT_EQ(list->model()->data(list->model()->index(1, 1)).toString(), "00:00:01");
    EXPECT_EQ(list->columnWidth(2), 95);
    EXPECT_EQ(list->columnWidth(3), 215);

    // With Import to KV5 the graph choice sits 145 pixels further right.
    ASSERT_NE(window.importButton(), nullptr);
    EXPECT_EQ(window.importButton()->geometry(), QRect(157, 10, 135, 28));
    EXPECT_EQ(window.findChild<QWidget*>("vyt202")->geometry().left(), 310);
    vyt::VYTImportData imported(vyt::makeView(fieldsTable({"T"}, 2), "x.KV5", false), nullptr, 0);
    EXPECT_EQ(imported.importButton(), nullptr);
    EXPECT_EQ(imported.findChild<QWidget*>("vyt202")->geometry().left(), 165);

    // The layout gives the plot a third of the height, at least 120.
    const int plotHeight = std::max(120, (window.height() - 90) / 3);
    EXPECT_EQ(window.plotWindow()->geometry(),
              QRect(12, window.height() - plotHeight - 12, window.width() - 24, plotHeight));

    // T is plotted; the empty OX field leaves a white area.
    EXPECT_EQ(window.plotChoice()->currentText(), "T - Temperature (\u00B0C, Celsius)");
    EXPECT_GT(plottest::linePixels(window.plotWindow()), 100);
    window.plotChoice()->setCurrentIndex(window.plotChoice()->findData(4));
    EXPECT_FALSE(window.plotWindow()->current().drawn);
    EXPECT_EQ(window.plotWindow()->chart()->plottableCount(), 0);
    EXPECT_EQ(plottest::linePixels(window.plotWindow()), 0);
}

TEST(ProgressWindow, CancelStopsTheConversionWhileTheWindowThreadRuns)
{
    vyt::Data table = fieldsTable({"S", "T", "P"}, vyt::kProgressRows);
    const vyt::Data before = table;
    // A slow host: each seawater call takes a little while.
    const vyt::Formula slow = [](int index, double a, double b, double c) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return convtest::terminalFormula(index, a, b, c);
    };
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QString shown;
    QTimer::singleShot(300, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "VYTProgress" && w->isVisible()) {
                shown = w->findChild<QLabel*>("vyt300")->text();
                w->findChild<QPushButton*>("vyt2")->click();
            }
    });
    vyt::QtImportWindows windows;
    EXPECT_THROW(windows.convert(table, vyt::Choices(), slow, 0), vyt::Cancelled);
    EXPECT_TRUE(shown.startsWith("Converting " + QLocale().toString(20000) + " measurements: ")) << shown.toStdString();
    EXPECT_GT(ticks, 10);  // the window thread went on running meanwhile
    EXPECT_EQ(tabletest::rows(table), tabletest::rows(before));
    EXPECT_EQ(table.fields, before.fields);

    // Short tables convert at once, without a window.
    vyt::Data small = fieldsTable({"S", "T", "P"}, 3);
    windows.convert(small, vyt::Choices(), convtest::formula(), 0);
    EXPECT_GE(vyt::index(small, "Density_anomaly_VYT_kg_m3"), 0);
}

} // namespace
