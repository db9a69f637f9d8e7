// The desktop prompt: message boxes with the asked buttons, default and
// escape answers, and the file filters of the file dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "terminal/ui/qt_prompt.h"

using namespace kvui;

namespace {

// Runs `act` on the message box once it is up.
void whenBoxShows(std::function<void(QMessageBox&)> act)
{
    // ask() blocks inside the box's own event loop, so this timer polls every 10 ms from within
    // that loop and waits until the active modal widget is a QMessageBox.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The timer stops and is scheduled for deletion before act runs, so act runs only once
            // even if act clicks a button and the box closes.
            timer->stop();
            timer->deleteLater();
            act(*box);
        }
    });
    timer->start();
}

TEST(QtPrompt, AnswersWithTheButtonPressed)
{
    QtPrompt prompt;
    platform::Message m;
    // The text uses CR separators; the check below expects the box to show exactly these bytes
    // unchanged.
    m.text = "cast.txt\rThis file already exists.\rDo you want to replace it?";
    m.caption = "Save text to file";
    m.icon = platform::Icon::Warning;
    m.buttons = platform::Buttons::YesNo;
    m.defaultAnswer = platform::Answer::No;
    QString shownText, shownTitle;
    QMessageBox::Icon shownIcon{};
    QString defaultButton;
    whenBoxShows([&](QMessageBox& box) {
        shownText = box.text();
        shownTitle = box.windowTitle();
        shownIcon = box.icon();
        defaultButton = box.defaultButton()->text();
        box.button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(prompt.ask(m), platform::Answer::Yes);
    EXPECT_EQ(shownText.toStdString(), m.text);
    EXPECT_EQ(shownTitle, "Save text to file");
    EXPECT_EQ(shownIcon, QMessageBox::Warning);
    // The expected default label comes from a throwaway box with a No button, so the check follows
    // Qt's own (possibly translated) text for No instead of a fixed string.
    EXPECT_EQ(defaultButton, QMessageBox(QMessageBox::NoIcon, "", "", QMessageBox::No).button(QMessageBox::No)->text());

    // Closed with Escape: the box's escape answer.
    struct Case {
        platform::Buttons buttons;
        platform::Answer escape;
    } cases[] = {{platform::Buttons::YesNo, platform::Answer::No},
                 {platform::Buttons::OkCancel, platform::Answer::Cancel},
                 {platform::Buttons::Ok, platform::Answer::Ok}};
    for (const auto& c : cases) {
        m.buttons = c.buttons;
        // With Answer::None no default is named, so the answer after reject() depends only on the
        // button set.
        m.defaultAnswer = platform::Answer::None;
        // reject() closes the box the way Escape does, without pressing any button.
        whenBoxShows([](QMessageBox& box) { box.reject(); });
        // The button set's number is printed on failure to tell the three cases apart.
        EXPECT_EQ(prompt.ask(m), c.escape) << static_cast<int>(c.buttons);
    }
}

// A question that names no caption of its own carries the program's title,
// not the program file's name; one that names its caption keeps it.
TEST(QtPrompt, BoxesWithoutACaptionCarryTheProgramsTitle)
{
    // The constructor takes the title that a message with an empty caption is shown under.
    QtPrompt prompt("MEVO Orvane");
    struct Case {
        const char* caption;
        const char* title;
    } cases[] = {{"", "MEVO Orvane"}, {"Print error.", "Print error."}};
    for (const auto& c : cases) {
        platform::Message m;
        m.text = "No data selected.";
        m.caption = c.caption;
        QString title;
        whenBoxShows([&](QMessageBox& box) {
            title = box.windowTitle();
            box.button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(prompt.ask(m), platform::Answer::Ok);
        EXPECT_EQ(title.toStdString(), c.title);
    }
}

TEST(QtPrompt, FileFiltersForTheDialog)
{
    struct Case {
        const char* pairs;
        std::vector<std::string> filters;
    } cases[] = {
        {"Measurement Files (*.KV5)|*.KV5", {"Measurement Files (*.KV5)"}},
        {"Text Files (*.txt)|*.txt|All files(*.*)|*.*", {"Text Files (*.txt)", "All files (*)"}},
        {"CSV/TXT files (*.csv;*.txt)|*.csv;*.txt|Burst Files (*.burst)|*.burst",
         {"CSV/TXT files (*.csv *.txt)", "Burst Files (*.burst)"}},
        {"Tide data (*.TD1)|*.TD1|All files(*.*)|*.*", {"Tide data (*.TD1)", "All files (*)"}},
        {"Kind Files|", {"Kind Files (*)"}},
    };
    // Each case turns "description|pattern" pairs into Qt name filters: only descriptions are
    // kept, ';' becomes a space, and "*.*" or an empty pattern becomes "*". For example, "All
    // files(*.*)|*.*" gives "All files (*)".
    for (const auto& c : cases)
        EXPECT_EQ(qtNameFilters(c.pairs), c.filters) << c.pairs;
}

} // namespace
