// "Adjust measurement values" from the Util menu of the whole main window:
// every opening starts as a freshly created form, whatever an earlier use
// chose, so OK offsets only the selected records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

#include "platform/settings.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/edits/offset_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/program_window.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvui;

namespace {

class OffsetCommand : public guitest::ProgramWindow {
protected:
    void SetUp() override
    {
        guitest::ProgramWindow::SetUp();
        make({"full"});
        makeWindow();
    }

    // File/Open of FULL, its first series (records 0 to 4 of 8) confirmed.
    void openFull()
    {
        guitest::openConfirmed(base("FULL") + ".KV5", [this] { form->mnuOpen->trigger(); });
        ASSERT_TRUE(RecordsLoaded);
        ASSERT_EQ(SelFirst, 0);
        ASSERT_EQ(SelLast, 4);
    }

    // Runs the Util command; `act` works the dialog once it is up.
    void adjust(std::function<void(TdlgOffset&)> act)
    {
        guitest::whenModal<TdlgOffset>(std::move(act));
        form->findChild<QAction*>("Adjustmeasurements1")->trigger();
    }

    static QPushButton* button(TdlgOffset& d, const char* name) { return d.findChild<QPushButton*>(name); }

    // The temperature of data record i (0-based) of a written set.
    double temp(const std::string& file, int i) const { return fstest::at<double>(bytes(file), 52 * (i + 1) + 28); }
};

// After a use with "All measurements" and auto adjust (left with Cancel or
// with OK), the next opening shows "Selected measurements", auto adjust off
// and every edit "0", and its temperature offset reaches the selected
// series only.
TEST_F(OffsetCommand, EachOpeningStartsFreshAndOffsetsTheSelection)
{
    const struct {
        const char* firstEnd;  // how the first use ended
        double firstOffset;    // what it added to every temperature
    } cases[] = {{"CancelBtn", 0.0}, {"OKBtn", 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstEnd);
        openFull();
        const std::string first = std::string("FIRST_") + c.firstEnd;
        adjust([&](TdlgOffset& d) {
            d.rgApplyAll->click();
            d.cbAuto->click();
            d.EditTemp->setText("0.25");
            d.EditPress->setText("1");
            fstest::scripted().push(base(first) + ".KV5");  // the name OK asks for
            button(d, c.firstEnd)->click();
        });
        ASSERT_FALSE(dlgOffset.Visible());
        fstest::resetPrompt();  // Cancel left the name unasked
        if (c.firstOffset != 0.0)
            ASSERT_EQ(MeasFileBase, base(first));

        bool selected = false, all = true, autoOn = true;
        std::vector<std::string> edits;
        const std::string second = std::string("SECOND_") + c.firstEnd;
        adjust([&](TdlgOffset& d) {
            selected = d.rgApplySelected->isChecked();
            all = d.rgApplyAll->isChecked();
            autoOn = d.cbAuto->isChecked();
            for (QLineEdit* e : {d.EditSal, d.EditCond, d.EditTemp, d.EditOx, d.EditSspeed, d.EditPress, d.EditOpt1,
                                 d.EditOpt2})
                edits.push_back(e->text().toStdString());
            d.EditTemp->setText("0.5");
            fstest::scripted().push(base(second) + ".KV5");
            button(d, "OKBtn")->click();
        });
        EXPECT_TRUE(selected);
        EXPECT_FALSE(all);
        EXPECT_FALSE(autoOn);
        EXPECT_EQ(edits, std::vector<std::string>(8, "0"));
        // FULL's temperatures are 12 - 0.25 i; the second use adds 0.5 to
        // series 1 (records 0 to 4) alone.
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(temp(second + ".KV5", i), 12.0 - 0.25 * i + c.firstOffset + (i < 5 ? 0.5 : 0.0), 1e-9)
                << "record " << i;
    }
}

} // namespace
