// The real extension library, loaded as the terminal program loads it: it
// takes the program's host services, answers the codes no part takes with 0,
// and reaches the program's seawater routines through the host bridge when
// it imports a logger file as a native dataset. The convert command goes the
// whole road: the wizard, the conversion, the data window with its plot,
// Export all fields and Import to KV5, which the program's open command reads.
#include <gtest/gtest.h>

#include "extension/import/line_pixels.h"

#include <dlfcn.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

using NativeProc = int32_t (*)(int32_t, intptr_t, intptr_t, intptr_t);
using ImportProc = int32_t (*)(intptr_t, const char*);
using MergeProc = int32_t (*)(intptr_t);

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = (kvtest::binaryDir() / "bin" / "libVYT_Import151.so").string();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto attach = reinterpret_cast<void (*)(const void*)>(dlsym(handle, "VytAttachHost"));
        native = reinterpret_cast<NativeProc>(dlsym(handle, "VytNative"));
        ASSERT_NE(attach, nullptr);
        ASSERT_NE(native, nullptr);
        import = reinterpret_cast<ImportProc>(dlsym(handle, "VytImport"));
        ASSERT_NE(import, nullptr);
        ASSERT_NE(dlsym(handle, "VytMerge"), nullptr);
        host = kvui::programHostServices();
        attach(&host);
        scripted().clear();
        // No conversion choices kept by an earlier test.
        platform::Registry(platform::Hive::CurrentUser).deleteKey("\\Software\\QRX\\RaVezed\\ConvertPresetsV1");
    }
    void TearDown() override
    {
        // The library's windows go before the library does: none outlives
        // its test into the next one.
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName().startsWith(QStringLiteral("VYT")))
                left.append(w);
        for (const QPointer<QWidget>& w : left)
            delete w.data();
        // A test may have bound the program's gateway to this fixture's
        // services, which go with it: the next binding hands over the
        // program's own.
        kvui::ExtensionBinding::instance().resetForTests();
        kvui::ExtensionBinding::instance().setHost(&kvui::programHostServices());
        if (handle)
            dlclose(handle);
    }
    void* handle = nullptr;
    NativeProc native = nullptr;
    ImportProc import = nullptr;
    HostServices host{};
};

TEST_F(Library, AnswersTheCodesNoPartTakesWithZero)
{
    for (int code : {0, 3, 4, 5, 6, 7, 8, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24, 29, 33, 35, 99, -1})
        EXPECT_EQ(native(code, 0, 0, 0), 0) << code;
    double out = 7;
    EXPECT_EQ(native(12, 0, reinterpret_cast<intptr_t>(&out), 0), 0);
    EXPECT_EQ(out, 7);
    EXPECT_TRUE(scripted().messages.empty());
}

TEST_F(Library, ImportDerivesSalinityWithTheProgramsRoutines)
{
    kvtest::TempDir dir;
    const auto source = dir / "logger.txt";
    kvtest::writeFileBytes(source, "FIELDS: DATE;TIME;C;T;P\n2024-05-01;12:00:00;40;12;20\n2024-05-01;12:00:01;41;11;30\n");
    const auto saved = dir / "logger_imported.KV5";
    scripted().push(saved.string());  // the library asks where to save, through the host's prompt

    ASSERT_EQ(native(1, 0, reinterpret_cast<intptr_t>(source.c_str()), 0), 1);
    EXPECT_EQ(scripted().asked, std::vector<std::string>{"Import CSV/TXT - Save native dataset"});
    ASSERT_TRUE(std::filesystem::exists(saved));

    // The program reads the set; its salinity is the program's own PSS-78.
    MeasFileBase = (dir / "logger_imported").string();
    BatchMode = true;
    ASSERT_TRUE(OpenMeasFile());
    BatchMode = false;
    ASSERT_GE(MeasCount, 2);
    EXPECT_NEAR(MeasRec(0).Sal, Salinity(20, 40, 12), 1e-9);
    EXPECT_NEAR(MeasRec(1).Sal, Salinity(30, 41, 11), 1e-9);
    FreeMeasStore();
}

// ---- the convert command --------------------------------------------------------------

// The text a calculated value is written as: 15 significant digits.
std::string fifteen(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The visible top-level window of that class, or nullptr.
QWidget* window(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == className && w->isVisible())
            return w;
    return nullptr;
}

void click(QWidget* window, int id) { window->findChild<QAbstractButton*>(QStringLiteral("vyt%1").arg(id))->click(); }

// Runs `step` on the window thread every 20 ms while `run` goes on.
int32_t driving(const std::function<void()>& step, const std::function<int32_t()>& run)
{
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, step);
    timer.start(20);
    return run();
}

bool presetsKept()
{
    platform::Registry r(platform::Hive::CurrentUser);
    return r.openKey("\\Software\\QRX\\RaVezed\\ConvertPresetsV1", false) && !r.valueNames().empty();
}

// The program's File > Open as the library reaches it: the open dialog is
// answered by event 9, and reading the set starts with event 2.
NativeProc g_native = nullptr;
std::string g_opened;
void openLikeTheProgram()
{
    kvui::OpenDialogState dialog;
    if (g_native(9, reinterpret_cast<intptr_t>(&dialog), 0, 0) == 0)
        return;
    g_opened = dialog.fileName;
    MeasFileBase = g_opened.substr(0, g_opened.size() - 4);
    g_native(2, 0, 0, 0);
    BatchMode = true;
    OpenMeasFile();
    BatchMode = false;
}

TEST_F(Library, ConvertGoesFromTheFileToANativeSetTheProgramOpens)
{
    kvtest::TempDir dir;
    const auto source = dir / "cast.txt";
    const std::string text = "RTA370 logger AP1010\n"
                             "FIELDS: DATE;TIME;COUNT;S;T;P\n"
                             "2024-05-01;12:00:00;1;35;10;5\n"
                             "2024-05-01;12:00:01;2;34.5;9.5;10\n";
    kvtest::writeFileBytes(source, text);
    const auto exported = dir / "cast_VYT.txt";
    const auto saved = dir / "cast.KV5";
    g_native = native;
    g_opened.clear();
    host.openCommand = &openLikeTheProgram;

    QWidget owner;
    owner.show();
    std::vector<std::string> titles;
    int rows = 0, plotted = 0;
    bool exportedAll = false, imported = false;
    const int32_t answer = driving(
        [&] {
            if (QWidget* w = window("VYTImportChoices")) {
                titles.push_back(w->findChild<QLabel*>("vyt101")->text().toStdString());
                click(w, 1);  // Next, and on the last page Convert
            } else if (QWidget* d = window("VYTImportData"); d && !imported) {
                if (!exportedAll) {
                    EXPECT_EQ(d->windowTitle(), "MEVO OV - Logger data - cast.txt");
                    rows = d->findChild<QTableView*>("vyt210")->model()->rowCount();
                    plotted = plottest::linePixels(d->findChild<QWidget*>("VYTImportPlot"));
                    scripted().push(exported.string());
                    scripted().push("ok");
                    click(d, 201);  // Export all fields...
                    exportedAll = true;
                } else {
                    scripted().push(saved.string());
                    imported = true;
                    click(d, 205);  // Import to KV5...
                }
            }
        },
        [&] { return import(reinterpret_cast<intptr_t>(&owner), source.c_str()); });

    EXPECT_EQ(answer, 1);
    EXPECT_EQ(titles, (std::vector<std::string>{"Step 1 of 4: S - Practical Salinity (PSS-78)",
                                                "Step 2 of 4: T - Temperature (Celsius)",
                                                "Step 3 of 4: P - Sea pressure (dbar)",
                                                "Step 4 of 4: Derived seawater properties",
                                                "Review supporting values and calculation conventions"}));
    EXPECT_EQ(rows, 2);
    EXPECT_GT(plotted, 20);
    EXPECT_EQ(scripted().asked, (std::vector<std::string>{"Export all fields to a new file", "All fields and metadata were exported.",
                                                          "Import CSV/TXT - Save native dataset"}));
    EXPECT_TRUE(presetsKept());
    EXPECT_EQ(kvtest::readFileBytes(source), text);

    // Every field, with the program's sound velocity and density added.
    EXPECT_EQ(kvtest::readFileBytes(exported),
              "\xEF\xBB\xBF# MEVO OV logger export 1.4.7\r\n# Source: " + source.string() +
                  "\r\n# RTA370 logger AP1010\r\n"
                  "FIELDS: DATE;TIME;COUNT;S;T;P;Sound_velocity_VYT_m_s;Density_anomaly_VYT_kg_m3\r\n"
                  "2024-05-01;12:00:00;1;35;10;5;" + fifteen(SoundVelocity(5, 10, 35)) + ";" +
                  fifteen(Sigma80(5, 10, 35)) + "\r\n"
                  "2024-05-01;12:00:01;2;34.5;9.5;10;" + fifteen(SoundVelocity(10, 9.5, 34.5)) + ";" +
                  fifteen(Sigma80(10, 9.5, 34.5)) + "\r\n");

    // The library handed the set to the program's open command, which read it;
    // the imported fields show in a window of their own.
    EXPECT_EQ(g_opened, saved.string());
    ASSERT_EQ(MeasCount, 2);
    EXPECT_EQ(MeasRec(1).Sal, 34.5);
    EXPECT_EQ(MeasRec(1).Temp, 9.5);
    EXPECT_EQ(MeasRec(1).Press, 10);
    EXPECT_NEAR(MeasRec(1).SoundVel, SoundVelocity(10, 9.5, 34.5), 1e-9);
    QWidget* fields = window("VYTImportData");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->windowTitle(), "MEVO OV - Imported fields");
    EXPECT_EQ(fields->findChild<QTableView*>("vyt210")->model()->columnCount(), 8);
    delete fields;
    FreeMeasStore();
    native(11, 0, 0, 0);
}

TEST_F(Library, EachRefusalAtConvertShowsItsMessageAndChangesNothing)
{
    kvtest::TempDir dir;
    platform::Registry(platform::Hive::CurrentUser).deleteKey("\\Software\\QRX\\RaVezed\\ConvertPresetsV1");
    struct Case {
        const char* name;
        std::string text;  // empty: no file
        std::string message;
        std::function<void(QWidget*)> wizard;  // answers the wizard's pages
    } cases[] = {
        {"not a logger file", "Dear crew,\nthe probe is in the blue box.\n",
         "Unsupported Convert input. Use a FIELDS/Full logger file or a CTD/STD file with Date/Time and Interval "
         "header.",
         {}},
        {"no sensor fields", "FIELDS: DATE;TIME;COUNT\n2024-05-01;12:00:00;1\n", "No sensor fields found", {}},
        {"a value that is not a number", "RTA370\n2024-05-01 12:00:00 N1 T10.5\n2024-05-01 12:00:01 N2 T1e999\n",
         "Measurement 2: Invalid numeric value: 1e999", {}},
        {"no file", "", "Cannot read selected file", {}},
        {"a row the conversion refuses",
         "FIELDS: DATE;TIME;T;OX\n2024-05-01;12:00:00;10;300\n2024-05-01;12:00:01;10;300.01\n",
         "Measurement 2: Oxygen percentage must be 0..300",
         [](QWidget* w) {
             const QString title = w->findChild<QLabel*>("vyt101")->text();
             if (title.contains("OX"))
                 w->findChild<QComboBox*>("vyt102")->setCurrentIndex(4);  // micromol/L
             if (auto* salinity = w->findChild<QLineEdit*>("vyt111"))
                 salinity->setText("35");
             if (auto* air = w->findChild<QLineEdit*>("vyt112"))
                 air->setText("1013");
             click(w, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "input.txt";
        std::filesystem::remove(file);
        if (!c.text.empty())
            kvtest::writeFileBytes(file, c.text);
        scripted().clear();
        scripted().messages.clear();
        scripted().push("ok");
        bool windowLeftOpen = false;
        const int32_t answer = driving(
            [&] {
                if (QWidget* w = window("VYTImportChoices"); w && c.wizard)
                    c.wizard(w);
                windowLeftOpen = windowLeftOpen || window("VYTImportData");
            },
            [&] { return import(0, file.c_str()); });
        EXPECT_EQ(answer, 1);
        ASSERT_EQ(scripted().messages.size(), 1u);
        EXPECT_EQ(scripted().messages[0].text, c.message);
        EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Import");
        EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Error);
        EXPECT_FALSE(windowLeftOpen);
        EXPECT_EQ(kvtest::readFileBytes(file), c.text);
        EXPECT_FALSE(presetsKept());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), c.text.empty() ? 0 : 1);
    }
}

// ---- the Help menu and the merge command -----------------------------------------------

TEST_F(Library, TheHelpMenuOpensTheQuickGuideAtEachTopic)
{
    QMainWindow main;
    QMenu* helpful = main.menuBar()->addMenu("&Helpful");  // not the Help menu
    QMenu* help = main.menuBar()->addMenu("He&lp");
    help->menuAction()->setVisible(false);  // the program keeps empty menus out of the bar
    main.show();
    // Every view refresh checks the items; none is added twice.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(native(20, reinterpret_cast<intptr_t>(&main), 0, 0), 0);
    EXPECT_TRUE(helpful->actions().isEmpty());
    // The quick guide first, then firmware, a separator and software update.
    ASSERT_EQ(help->actions().size(), 4);
    EXPECT_EQ(help->actions()[0]->text(), "&Quick guide...");
    EXPECT_TRUE(help->menuAction()->isVisible());
    // The program's own items come after it.
    help->addAction("&About");
    EXPECT_EQ(native(20, reinterpret_cast<intptr_t>(&main), 0, 0), 0);
    ASSERT_EQ(help->actions().size(), 5);
    EXPECT_EQ(help->actions()[0]->text(), "&Quick guide...");

    QStringList titles, firstLines;
    QString opened;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        QWidget* g = window("VYTQuickGuide");
        if (!g)
            return;
        modal = QApplication::activeModalWidget() == g;
        auto* list = g->findChild<QListWidget*>("vyt401");
        auto* title = g->findChild<QLabel*>("vyt402");
        auto* text = g->findChild<QPlainTextEdit*>("vyt403");
        opened = title->text();
        for (int i = 0; i < list->count(); ++i) {
            list->setCurrentRow(i);
            EXPECT_EQ(title->text(), list->item(i)->text());
            titles << title->text();
            firstLines << text->toPlainText().section('\n', 0, 0);
        }
        click(g, 1);  // Close
    });
    help->actions()[0]->trigger();

    EXPECT_TRUE(modal);
    EXPECT_EQ(opened, "Start here");
    ASSERT_EQ(titles.size(), 26);
    EXPECT_EQ(titles.front(), "Start here");
    EXPECT_EQ(titles[15], "Density and Sigma T");
    EXPECT_EQ(titles.back(), "GSW licence");
    for (const QString& line : firstLines)
        EXPECT_FALSE(line.isEmpty());
    EXPECT_EQ(window("VYTQuickGuide"), nullptr);
}

TEST_F(Library, MergeScansAFolderWritesTheMergedFileAndSaysWhere)
{
    auto merge = reinterpret_cast<MergeProc>(dlsym(handle, "VytMerge"));
    ASSERT_NE(merge, nullptr);
    kvtest::TempDir dir;
    std::filesystem::create_directory(dir / "extra");
    kvtest::writeFileBytes(dir / "master.csv", "DATE;TIME;T\n2024-05-01;12:00:00;10\n2024-05-01;12:00:01;11\n");
    kvtest::writeFileBytes(dir / "extra" / "ox.csv", "DATE;TIME;OX\n2024-05-01;12:00:01.2;98\n");
    const auto out = dir / "master_merged.txt";

    QWidget owner;
    owner.show();
    int step = 0;
    QString title, listed;
    const int32_t answer = driving(
        [&] {
            QWidget* w = window("VYTMerge");
            if (!w)
                return;
            auto* list = w->findChild<QTableWidget*>("vyt310");
            if (step == 0) {
                title = w->windowTitle();
                w->findChild<QLineEdit*>("vyt301")->setText(QString::fromStdString((dir / "master.csv").string()));
                w->findChild<QLineEdit*>("vyt303")->setText(QString::fromStdString((dir / "extra").string()));
                w->findChild<QLineEdit*>("vyt305")->setText("0.5");
                click(w, 306);  // Scan folder
                step = 1;
            } else if (step == 1 && list->rowCount() == 1) {
                listed = list->item(0, 0)->text() + " " + list->item(0, 3)->text();
                list->item(0, 0)->setCheckState(Qt::Checked);
                scripted().push(out.string());  // the proposed name
                scripted().push("ok");
                click(w, 309);  // Merge files
                step = 2;
            } else if (step == 2) {
                click(w, 2);  // Close
                step = 3;
            }
        },
        [&] { return merge(reinterpret_cast<intptr_t>(&owner)); });

    EXPECT_EQ(answer, 1);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(title, "MEVO OV - Merge files");
    EXPECT_EQ(listed, "ox.csv 1/2");
    EXPECT_EQ(kvtest::readFileBytes(out),
              "\xEF\xBB\xBF# MEVO OV merged data 1.4.3 - tolerance 0.5 seconds (merged file date/time retained)"
              " - M1 matches 1/2\r\n"
              "# Master source: " + (dir / "master.csv").string() + "\r\n"
              "# M1_source: " + (dir / "extra" / "ox.csv").string() + "\r\n"
              "FIELDS: DATE;TIME;T;M1_DATE;M1_TIME;M1_OX;M1_Delta_seconds\r\n"
              "2024-05-01;12:00:00;10;;;;\r\n"
              "2024-05-01;12:00:01;11;2024-05-01;12:00:01.2;98;0.2\r\n");
    EXPECT_EQ(scripted().asked, (std::vector<std::string>{"Save merged data to a new file",
                                                          "Merged file saved:\r\n" + out.string() +
                                                              "\r\n\r\n2 master rows retained. Unmatched additional "
                                                              "cells are empty."}));
    EXPECT_EQ(window("VYTMerge"), nullptr);
}

// ---- the graphs of an imported set --------------------------------------------------------------

TEST_F(Library, AnImportedSetShowsItsOwnFieldsInTheMultigraphAndTheGraph)
{
    using kvui::MultigraphInstance;
    using kvui::TdlgMchart;
    kvtest::TempDir dir;
    const auto source = dir / "cast.txt";
    // Par has an empty cell in the third row; Tilt is a field the program's
    // own records have no place for.
    kvtest::writeFileBytes(source, "FIELDS: DATE;TIME;COUNT;C;T;P;OX;Par;Tilt\n"
                                   "2024-05-01;12:00:00;1;40;12;2;95;12.5;1\n"
                                   "2024-05-01;12:00:02;2;41;11;4;96;11.5;2\n"
                                   "2024-05-01;12:00:04;3;42;10;6;97;;3\n"
                                   "2024-05-01;12:00:06;4;43;9;8;98;9.5;4\n");
    const auto saved = dir / "cast.KV5";
    scripted().push(saved.string());
    g_native = native;
    host.openCommand = &openLikeTheProgram;
    // The multigraph raises its events through the program's gateway.
    kvui::ExtensionBinding::instance().resetForTests();
    kvui::ExtensionBinding::instance().setFolder((kvtest::binaryDir() / "bin").string());
    kvui::ExtensionBinding::instance().setHost(&host);
    ASSERT_EQ(native(1, 0, reinterpret_cast<intptr_t>(source.c_str()), 0), 1);
    ASSERT_EQ(g_opened, saved.string());
    ASSERT_EQ(MeasCount, 4);
    SelFirst = 0;  // the whole set selected, as the selection dialog leaves it
    SelLast = 3;

    QWidget main;
    main.setWindowTitle("MEVO Orvane");
    main.show();
    const auto mainHandle = reinterpret_cast<intptr_t>(&main);
    const auto captions = [](TdlgMchart* w) {
        // Slot k is the k-th row of the window's legend.
        std::vector<std::string> out;
        for (int p = 0; p < 10; ++p)
            out.push_back(w->chk[p]->isEnabled() && w->chk[p]->isChecked() ? w->chk[p]->text().toStdString()
                                                                            : "(" + w->chk[p]->text().toStdString() + ")");
        return out;
    };
    const auto xs = [](TdlgMchart* w, int p) {
        std::vector<std::string> out;
        for (int k = 0; k < w->MChartQR1->Series(p)->Count(); ++k) {
            const double x = w->MChartQR1->Series(p)->XValue(k), y = w->MChartQR1->Series(p)->YValue(k);
            out.push_back((std::isnan(x) ? std::string("gap") : QString::number(x).toStdString()) + "@" + QString::number(y).toStdString());
        }
        return out;
    };

    // The multigraph button: the set's fields from C on, against time.
    ASSERT_EQ(native(4, mainHandle, 0, 0), 1);
    TdlgMchart* multi = MultigraphInstance;
    ASSERT_NE(multi, nullptr);
    multi->resize(1000, 680);
    QApplication::processEvents();
    EXPECT_EQ(multi->windowTitle(), "Multigraph - cast.KV5");
    const std::vector<std::string> first = captions(multi);
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 6),
              (std::vector<std::string>{"C", "T", "P", "OX", "Par", "Tilt"}));
    auto* panel = multi->findChild<QWidget*>("VYTNativeChannels");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->findChild<QLabel*>("vyt690")->text(), "Multigraph fields (up to 10 visible at once)");
    EXPECT_TRUE(multi->rbTime->isChecked());
    EXPECT_EQ(multi->rbDepth->text(), "Pressure (dbar)");
    EXPECT_TRUE(multi->rbDepth->isEnabled());
    EXPECT_EQ(xs(multi, 4), (std::vector<std::string>{"12.5@0", "11.5@2", "gap@4", "9.5@6"}));
    EXPECT_EQ(multi->edt[5]->text(), "1");  // the first row's Tilt
    EXPECT_FALSE(panel->geometry().intersects(multi->MChartQR1->geometry()));
    if (const char* keep = std::getenv("KV_SCREENSHOT_DIR"))
        multi->grab().save(QString::fromUtf8(keep) + "/native_multigraph.png");

    // Depth base: the set's pressure runs down the vertical axis.
    multi->rbDepth->click();
    EXPECT_EQ(xs(multi, 0), (std::vector<std::string>{"40@2", "41@4", "42@6", "43@8"}));
    EXPECT_EQ(multi->MChartQR1->yAxis->label(), "P");

    // "(none)" in the first selector leaves its slot unused; the multigraph
    // button brings the same window back with that choice kept.
    auto* list = panel->findChild<QComboBox*>("vyt700");
    ASSERT_NE(list, nullptr);
    list->setCurrentIndex(0);
    emit list->activated(0);
    EXPECT_EQ(captions(multi)[0], "(Unused)");
    EXPECT_EQ(multi->MChartQR1->Series(0)->Count(), 0);
    ASSERT_EQ(native(4, mainHandle, 0, 0), 1);
    EXPECT_EQ(MultigraphInstance, multi);
    EXPECT_EQ(captions(multi)[0], "(Unused)");

    // The graph button rebuilds the window as the single graph: T and Par.
    ASSERT_EQ(native(3, mainHandle, 0, 0), 1);
    TdlgMchart* single = MultigraphInstance;
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->windowTitle(), "Graph - cast.KV5");
    const std::vector<std::string> unused(8, "(Unused)");
    std::vector<std::string> expected = {"T", "Par"};
    expected.insert(expected.end(), unused.begin(), unused.end());
    EXPECT_EQ(captions(single), expected);
    EXPECT_EQ(single->findChild<QLabel*>("vyt690")->text(), "Graph fields (choose fields below)");

    // A Graph-menu item of the oxygen group (Tag 2), on a depth base.
    QAction oxygen("Oxygen");
    oxygen.setProperty("Tag", 2);
    ASSERT_EQ(native(22, mainHandle, reinterpret_cast<intptr_t>(&oxygen), 0), 1);
    TdlgMchart* ox = MultigraphInstance;
    ASSERT_NE(ox, nullptr);
    expected = {"OX"};
    expected.insert(expected.end(), 9, "(Unused)");
    EXPECT_EQ(captions(ox), expected);
    EXPECT_TRUE(ox->rbDepth->isChecked());
    EXPECT_EQ(xs(ox, 0), (std::vector<std::string>{"95@2", "96@4", "97@6", "98@8"}));

    // The main window's caption names the set after each view refresh.
    native(20, mainHandle, 0, 0);
    QApplication::processEvents();
    EXPECT_EQ(main.windowTitle(), "MEVO Orvane - Imported - cast.KV5");

    // Closing the set closes its graph.
    native(11, 0, 0, 0);
    EXPECT_EQ(MultigraphInstance, nullptr);
    FreeMeasStore();
    kvui::ExtensionBinding::instance().resetForTests();
}

} // namespace
