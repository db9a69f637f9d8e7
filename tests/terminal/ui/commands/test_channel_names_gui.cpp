// "Set heading and unit for optional channel..." from the Util menu of the
// whole main window, on real sets: OK changes in the set's files exactly what
// the user changed in the dialog (no other channel's names, no mask bit of a
// box left alone, nothing at all when nothing changed), and the list shows a
// name the set's .INI gives after OK and after the set is opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/settings.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/opt_prm_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/program_window.h"
#include "terminal/ui/tab_list.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvui;

namespace {

class ChannelNames : public guitest::ProgramWindow {
protected:
    void SetUp() override
    {
        guitest::ProgramWindow::SetUp();
        makeWindow();
    }

    // File/Open of a set, its first series confirmed.
    void openSet(const std::string& name)
    {
        guitest::openConfirmed(base(name) + ".KV5", [this] { form->mnuOpen->trigger(); });
        ASSERT_TRUE(RecordsLoaded) << name;
        fstest::resetPrompt();
    }

    // The list's column titles.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < form->HeaderList->count(); ++i)
            out.push_back(form->HeaderList->model()->headerData(i, Qt::Horizontal).toString().toStdString());
        return out;
    }
    bool listShows(const std::string& title) const
    {
        const auto t = titles();
        return std::find(t.begin(), t.end(), title) != t.end();
    }
};

// Types over an editable list's text, as the user would; only an enabled
// list takes it.
void type(QComboBox* box, const char* text)
{
    ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

std::vector<std::string> names(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.first);
    return out;
}

std::string withMask(std::string kv5, int32_t mask)
{
    for (int i = 0; i < 4; ++i)
        kv5[6 + i] = static_cast<char>((static_cast<uint32_t>(mask) >> (8 * i)) & 0xFF);
    return kv5;
}

const char kTurbIni[] = "[Optional]\r\nHeading=Turbidity\r\nShortHeading=Turb\r\nUnit=FTU\r\n";

TEST_F(ChannelNames, OkChangesExactlyWhatTheUserChanged)
{
    const struct Case {
        const char* what;
        const char* scenario;
        const char* set;
        std::string iniBefore;                   // the set's .INI as it is opened
        std::function<void(TOptPrmDlg&)> act;    // in the dialog, before OK
        int32_t mask;                            // the .KV5 header's mask afterwards
        std::string iniAfter;                    // the .INI afterwards
        const char* title;                       // the list shows this channel title ...
        const char* notTitle;                    // ... and not this one
    } cases[] = {
        // Channel 1 turbidity, channel 2 an OS oxygen sensor (mask 164031).
        {"nothing changed", "two_channels", "TWOCH", kTurbIni, [](TOptPrmDlg&) {}, 164031, kTurbIni, "OSOx %", "PAR"},
        // The set's .INI says channel 2 measures light (PAR), so its names
        // can be typed; the .KV5 still has the oxygen bit.
        {"channel 2 names typed", "two_channels", "TWOCH", std::string(kTurbIni) + "[Optional2]\r\nIsOx=0\r\n",
         [](TOptPrmDlg& d) {
             type(d.ComboBox4, "Light");
             type(d.ComboBox6, "L");
             type(d.ComboBox5, "uE");
         },
         164031, std::string(kTurbIni) + "[Optional2]\r\nIsOx=0\r\nHeading=Light\r\nShortHeading=L\r\nUnit=uE\r\n",
         "PAR", "OSOx %"},
        // The user unticks channel 2's oxygen sensor: its bit goes, and the
        // names it now shows (the PAR ones) are stored with it.
        {"channel 2 oxygen box cleared", "two_channels", "TWOCH", kTurbIni,
         [](TOptPrmDlg& d) { d.CheckBox2->click(); }, 164031 & ~0x20000,
         std::string(kTurbIni) +
             "\r\n[Optional2]\r\nHeading=Opt. PAR.\r\nShortHeading=PAR\r\nUnit=V/(uE/m\xB2sec)\r\nIsOx=0\r\n",
         "PAR", "OSOx %"},
        // A generic sensor on channel 1: the list takes its name from the .INI.
        {"channel 1 names typed", "generic_channel", "OPCH", kTurbIni,
         [](TOptPrmDlg& d) {
             type(d.ComboBox1, "Chlorophyll");
             type(d.ComboBox3, "Chl");
             type(d.ComboBox2, "ug/l");
         },
         0x4F, "[Optional]\r\nHeading=Chlorophyll\r\nShortHeading=Chl\r\nUnit=ug/l\r\n", "Chl", "Turb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make({c.scenario});
        kvtest::writeFileBytes(dir / (std::string(c.set) + ".INI"), c.iniBefore);
        openSet(c.set);
        auto expected = fstest::snapshot(dir.path());
        const std::string kv5 = std::string(c.set) + ".KV5", ini = std::string(c.set) + ".INI";
        expected[kv5] = withMask(expected[kv5], c.mask);
        expected[ini] = c.iniAfter;

        bool shown = false;
        guitest::whenModal<TOptPrmDlg>([&](TOptPrmDlg& d) {
            shown = true;
            c.act(d);
            d.OKBtn->click();
        });
        form->findChild<QAction*>("mnuSetHeadingOpt")->trigger();
        ASSERT_TRUE(shown);
        const auto after = fstest::snapshot(dir.path());
        EXPECT_EQ(names(after), names(expected));  // no file more, none less
        for (const auto& [name, bytes] : expected)
            EXPECT_EQ(after.count(name) ? after.at(name) : std::string(), bytes) << name;
        EXPECT_TRUE(listShows(c.title)) << ::testing::PrintToString(titles());
        EXPECT_FALSE(listShows(c.notTitle)) << ::testing::PrintToString(titles());

        openSet(c.set);
        EXPECT_TRUE(listShows(c.title)) << ::testing::PrintToString(titles());
        EXPECT_FALSE(listShows(c.notTitle)) << ::testing::PrintToString(titles());
        form->Closefile1->trigger();
    }
}

} // namespace
