// Every enabled control of the library's windows can be named by a screen
// reader: a text of its own, or the label beside it as its buddy, or (where
// no label stands beside it) an accessible name. One table of the windows:
// each page of the conversion wizard, the merge window, the quick guide, the
// data window, the progress window, the native graph's selectors, the
// device settings windows, the firmware window and the software update
// window.
#include "support/named_controls.h"

#include "extension/device/device_state.h"
#include "extension/device/ui/device_settings_window.h"
#include "extension/device/ui/firmware_window.h"
#include "extension/device/ui/software_update_window.h"
#include "extension/import/ui/conversion_wizard_window.h"
#include "extension/import/ui/data_window.h"
#include "extension/import/ui/merge_window.h"
#include "extension/import/ui/native_graph_window.h"
#include "extension/import/ui/progress_window.h"
#include "extension/import/ui/quick_guide_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include "table_rows.h"

namespace {

void expectNamed(QWidget* window, const std::string& name)
{
    SCOPED_TRACE(name);
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    for (const std::string& c : kvtest::unnamedControls(window))
        ADD_FAILURE() << "no name a screen reader can say: " << c;
}

// Two rows of a table of the fields; `gaps` leaves their second row empty.
vyt::Data table(const std::vector<std::string>& fields, const std::vector<std::string>& gaps = {})
{
    std::vector<std::string> names = {"DATE", "TIME"};
    names.insert(names.end(), fields.begin(), fields.end());
    tabletest::Rows cells = {{"2024-05-01", "00:00:00"}, {"2024-05-01", "00:00:01"}};
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (const std::string& f : fields)
            cells[r].push_back(r == 1 && std::find(gaps.begin(), gaps.end(), f) != gaps.end() ? ""
                                                                                               : std::to_string(10 + r));
    return tabletest::make(names, cells);
}

TEST(ReaderNames, EveryPageOfTheWizard)
{
    // Every kind of field page, each with its dependent controls shown.
    const vyt::Data t = table({"C", "S", "T", "P", "OX", "OxR", "Par", "OF", "OT"});
    vyt::Wizard w;
    w.table = &t;
    w.pages = vyt::wizardPages(t);
    ASSERT_EQ(w.pages, (std::vector<std::string>{"C", "S", "T", "P", "OX", "OxR", "Par", "OF", "OT", "__WATER"}));
    vyt::VYTImportChoices window(w, nullptr);
    window.show();
    for (std::size_t page = 0; page <= w.pages.size(); ++page) {
        const std::string field = page < w.pages.size() ? w.pages[page] : "supporting values";
        auto* main = qobject_cast<QComboBox*>(window.item(102));
        if (main && (field == "P" || field == "Par" || field == "OX" || field == "C"))
            main->setCurrentIndex(field == "P" ? 3 : 1);
        if (auto* unit = qobject_cast<QComboBox*>(window.item(124)))
            unit->setCurrentIndex(1);  // the source unit of PAR, so the page may be left
        if (auto* gps = qobject_cast<QAbstractButton*>(window.item(121)); gps && !gps->isChecked())
            gps->click();
        expectNamed(&window, "wizard page " + field);
        if (page < w.pages.size())
            qobject_cast<QAbstractButton*>(window.item(1))->click();
    }
    EXPECT_EQ(w.page, w.pages.size());

    // The supporting values' number fields: temperature and salinity missing
    // in a row, oxygen in mg/L by the original model without an air pressure.
    const vyt::Data gaps = table({"C", "T", "P", "OX"}, {"T", "C"});
    vyt::Wizard s;
    s.table = &gaps;
    s.pages = vyt::wizardPages(gaps);
    s.page = s.pages.size();
    s.choices.depthMethod = 1;
    s.choices.oxUnits = 1;
    s.choices.salinityMethod = 3;
    vyt::VYTImportChoices supporting(s, nullptr);
    supporting.show();
    for (int id : {110, 111, 112, 144})
        EXPECT_NE(supporting.item(id), nullptr) << id;
    expectNamed(&supporting, "wizard's supporting values with missing values");
}

TEST(ReaderNames, EveryOtherWindowOfTheLibrary)
{
    QWidget owner;
    owner.resize(1000, 700);
    owner.show();
    struct Window {
        std::string name;
        std::function<void(const std::string&)> check;
    };
    const auto made = [](auto make) {
        return [make](const std::string& name) {
            std::unique_ptr<QWidget> w = make();
            w->show();
            expectNamed(w.get(), name);
        };
    };
    // A modal window is looked at while its own loop runs.
    const auto modal = [](std::function<QWidget*()> find, std::function<void()> run) {
        return [find, run](const std::string& name) {
            bool seen = false;
            QTimer::singleShot(0, [&] {
                QPointer<QWidget> w = find();
                if (!w)
                    return;
                seen = true;
                expectNamed(w, name);
                w->close();
            });
            run();
            EXPECT_TRUE(seen) << name;
        };
    };
    vyt::Progress progress;
    const Window windows[] = {
        {"merge", made([&] { return std::make_unique<vyt::VYTMerge>(&owner); })},
        {"quick guide", made([&] { return std::make_unique<vyt::VYTQuickGuide>(&owner, u""); })},
        {"data", made([] {
             return std::make_unique<vyt::VYTImportData>(vyt::makeView(table({"T", "P"}), "/data/cast.txt", true),
                                                         nullptr, 0);
         })},
        {"progress", made([&] { return std::make_unique<vyt::VYTProgress>(progress, 20000, &owner); })},
        {"native graph's selectors", made([] {
             auto w = std::make_unique<QWidget>();
             w->resize(900, 90);
             auto* panel = new vyt::VYTNativeChannels(w.get(), vyt::nativeGraph());
             panel->setGeometry(0, 0, 900, 90);
             panel->setCaption("Multigraph fields (up to 10 visible at once)");
             return w;
         })},
        {"interval", modal([] { return vytsettings::settingsDialog(); },
                           [&] { vytsettings::runSettingsDialog(&owner, 1); })},
        {"TIME/DATE", modal([] { return vytsettings::settingsDialog(); },
                            [&] { vytsettings::runSettingsDialog(&owner, 2); })},
        {"firmware", modal([] { return vytfirmware::firmwareWindow(); },
                           [&] { vytfirmware::firmwareShow(&owner); })},
        {"software update", [&](const std::string& name) {
             vytupdate::updateShow(&owner);
             QPointer<QWidget> w = vytupdate::updateWindow();
             expectNamed(w, name);
             if (w)
                 w->close();
             QApplication::processEvents();
         }},
    };
    for (const Window& w : windows)
        w.check(w.name);
}

} // namespace
