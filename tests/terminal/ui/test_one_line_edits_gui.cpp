// One-line edits with the program's rule, offscreen: line breaks pasted with
// the keyboard, the edit's menu or a drop are taken out of a line edit's and
// an editable combo box's text, the rest kept; the terminal's input edit
// keeps them, since what is pasted there goes to the instrument; an edit
// that holds a list (the alert settings' numbers and recipients) takes a
// column pasted one item per line as its items; and a radio address pasted
// with a line break into the set-up dialog reaches the settings and the
// radio dongle without it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/registry_ini.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "support/empty_stores.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/ui/comm/comm_commands.h"
#include "terminal/ui/comm/comm_param_dlg.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/one_line_edits.h"
#include "terminal/ui/remote/alert_setup_dlg.h"

using namespace kvcomm;
using namespace kvui;

namespace {

using guitest::NoTimers;
using guitest::pasteWithKeys;
using guitest::whenModal;

// A text dragged onto the edit and dropped at its end.
void drop(QLineEdit* edit, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    const QPoint at(edit->width() - 2, edit->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &dropped);
}

class OneLineEditsGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::emptySettingsStores();
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());
    }
    void TearDown() override
    {
        form.reset();
        CommParamDlg = nullptr;
        platform::setSerialSysRoot("/");
        platform::Registry().deleteKey(platform::kPortsKey);
    }

    OneLineEdits rule;  // as the program holds it for its whole run
    kvtest::TempDir dir{"one-line"};
    NoTimers timers;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(OneLineEditsGui, PastedLineBreaksAreTakenOutAndTheRestKept)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* before;  // the edit's text, the cursor at `at`
        int at;
        const char* pasted;
        const char* after;
        int cursor;  // where the cursor stands after the paste
    };
    const Case cases[] = {
        {"", 0, "12\n", "12", 2},               // a line copied with its end
        {"", 0, "12\r\n", "12", 2},
        {"", 0, "55 51\n234", "55 51234", 8},   // a number broken over two lines
        {"ab", 1, "\rx\r\ny\n", "axyb", 3},      // the cursor after what was pasted
        {"", 0, "\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.pasted)));
        edit->setText(c.before);
        edit->setCursorPosition(c.at);
        pasteWithKeys(edit, c.pasted);
        EXPECT_EQ(edit->text().toStdString(), c.after);
        EXPECT_EQ(edit->cursorPosition(), c.cursor);
    }

    // The edit's menu pastes through its paste action; a drop inserts the
    // dropped text; an editable combo box's edit takes the rule too.
    edit->clear();
    QApplication::clipboard()->setText("5551234\r\n");
    edit->paste();
    EXPECT_EQ(edit->text(), "5551234");
    edit->clear();
    drop(edit, "1.025\n");
    EXPECT_EQ(edit->text(), "1.025");
    pasteWithKeys(combo->lineEdit(), "10.0.0.1:4001\n");
    EXPECT_EQ(combo->currentText(), "10.0.0.1:4001");
}

// An edit that holds a comma list: a column pasted one item per line becomes
// the list, whatever the line ends, blank lines and blanks at the line ends;
// a break beside a comma or a semicolon there already, or at either end of
// the text, adds none. The cursor stands after what was pasted.
TEST_F(OneLineEditsGui, PastedLinesOfAListBecomeItsItems)
{
    QWidget window;
    auto* list = new QLineEdit(&window);
    ListLineBreaks(list, u',', u';');
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* before;
        int at;
        const char* pasted;
        const char* after;
        int cursor;
    };
    const Case cases[] = {
        {"", 0, "+4791234567\r\n+4798765432\r\n", "+4791234567,+4798765432", 23},
        {"", 0, "a@b.no\nc@d.no", "a@b.no,c@d.no", 13},
        {"", 0, "\n\na@b.no \r\n\r\n\t c@d.no\n\n", "a@b.no,c@d.no", 13},  // blank lines and blanks
        {"a@b.no", 6, "\nc@d.no", "a@b.no,c@d.no", 13},                       // added to a list
        {"a@b.no,", 7, "c@d.no\ne@f.no\n", "a@b.no,c@d.no,e@f.no", 20},
        {"a@b.no;", 7, "\nc@d.no", "a@b.no;c@d.no", 13},
        {"a@b.no,e@f.no", 7, "c@d.no\n", "a@b.no,c@d.no,e@f.no", 14},          // into the middle
        {"a@b.no, e@f.no", 6, "\n", "a@b.no, e@f.no", 6},                      // blanks kept without a break
        {"", 0, "\r\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.pasted)));
        list->setText(c.before);
        list->setCursorPosition(c.at);
        pasteWithKeys(list, c.pasted);
        EXPECT_EQ(list->text().toStdString(), c.after);
        EXPECT_EQ(list->cursorPosition(), c.cursor);
    }
}

// The alert settings' numbers and recipients are such lists: pasted as a
// column, they are stored as the comma lists the alerts go to; a one-line
// field beside them still joins what was pasted.
TEST_F(OneLineEditsGui, AlertRecipientsPastedAsAColumnAreStoredAsAList)
{
    kvcomm::TQrTCPread readOut;
    TdlgAlertSetup d(nullptr);
    d.EnsureBuilt();
    d.logic.ReadOut = &readOut;
    whenModal<TdlgAlertSetup>([](TdlgAlertSetup& dlg) {
        dlg.edtNumber->clear();
        pasteWithKeys(dlg.edtNumber, "+4791234567\r\n+4798765432\r\n");
        dlg.edtRecipient->clear();
        pasteWithKeys(dlg.edtRecipient, "a@b.no\nc@d.no\n");
        dlg.edtSender->clear();
        pasteWithKeys(dlg.edtSender, "alerts@kv.\nno\n");
        dlg.OKBtn->click();
    });
    ASSERT_TRUE(d.ShowModal());
    EXPECT_EQ(readOut.Alerts.SMSnumber, "+4791234567,+4798765432");
    EXPECT_EQ(readOut.Alerts.MailTo, "a@b.no,c@d.no");
    EXPECT_EQ(readOut.Alerts.MailFrom, "alerts@kv.no");
}

TEST_F(OneLineEditsGui, TheTerminalInputSendsPastedLinesWhole)
{
    form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->core.SendQueue.clear();
    QApplication::clipboard()->setText("ver\r\nM\r\n");
    form->Edit1->paste();
    EXPECT_EQ(form->core.SendQueue, "ver\r\nM\r\n");
}

TEST_F(OneLineEditsGui, RadioAddressPastedWithALineBreakReachesTheDongleWithout)
{
    // Com5 is a pseudo-terminal whose other end the test reads.
    platform::setSerialSysRoot(dir.str());  // no port but the one mapped
    platform::Registry().deleteKey(platform::kPortsKey);
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    platform::mapSerialPort(5, name);

    form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
    CreateForms(form.get());
    InstallCommCommands(*form);
    form->show();
    whenModal<TCommParamDlg>([](TCommParamDlg& d) {
        d.cbInstPort->setCurrentIndex(d.cbInstPort->findText("Com5"));
        if (!d.cbRadio->isChecked())
            d.cbRadio->click();
        d.edtRadioAddr->selectAll();
        pasteWithKeys(d.edtRadioAddr, "12\n");
        d.OKBtn->click();
    });
    // The dongle is addressed after pauses of the process's waiter: a fake
    // one makes them take no time.
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    form->btnCommSetup->click();
    platform::setWaiter(nullptr);

    platform::RegistryIniFile st(kSettingsRoot);
    EXPECT_EQ(st.ReadString("Comm", "InstRadioAddr", "(none)"), "0012");
    EXPECT_EQ(form->core.InstComm.FRadioAddress(), "0012");
    const std::string expected = "\x12r0012\x12t0012";
    std::string sent;
    EXPECT_TRUE(kvtest::waitUntil([&] {
        char buf[64];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0)
            sent.append(buf, static_cast<std::size_t>(n));
        return sent.size() >= expected.size();
    }));
    EXPECT_EQ(sent, expected);
    form.reset();
    platform::mapSerialPort(5, "");
    ::close(master);
}
