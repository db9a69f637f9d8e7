/*
 * Edits the minimum depth used when a new selection is made. FormShow writes MinDepthSuggestion
 * into the edit as MinDepthText and keeps that text in shown_. OK compares the edit with shown_
 * through ChangedValue and parses it with ParseMinDepth. Only a changed text that parses updates
 * the global, the main window's settings and the settings store. The dialog is accepted in every
 * case.
 */
#include "terminal/ui/options/min_depth_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/data/selection.h"
#include "terminal/data/settings_keys.h"
#include "terminal/ui/core/changed_edits.h"
#include "terminal/ui/core/options/option_logic.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgSetMinDepthMask> dlgSetMinDepthMask;

TdlgSetMinDepthMask::TdlgSetMinDepthMask(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgSetMinDepthMask");
    setWindowTitle("Set minimum depth mask ");
}

void TdlgSetMinDepthMask::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    auto* explain = new QLabel("When a new measurement set is selercted, first and last valid measurement is set to "
                               "the first and last measurement with depht value above this value.  ",
                               this);
    explain->setWordWrap(true);
    explain->setMaximumWidth(320);
    lay->addWidget(explain);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("Minimum depth: ", this);
    row->addWidget(label);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    LabelFor(label, Edit1);
    row->addWidget(Edit1);
    row->addWidget(new QLabel("m", this));
    lay->addLayout(row);
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    connect(b.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TdlgSetMinDepthMask::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TdlgSetMinDepthMask::FormShow()
{
    // Keeping the shown text means an untouched edit does not replace the exact suggestion with
    // its shortened text.
    shown_ = MinDepthText(MinDepthSuggestion);
    Edit1->setText(QString::fromStdString(shown_));
}

void TdlgSetMinDepthMask::OKBtnClick()
{
    // An empty result here means the text is not a depth.
    const auto depth = [](const std::string& text) {
        double v = 0;
        return ParseMinDepth(text, v) ? std::optional<double>(v) : std::nullopt;
    };
    // value_or(std::nullopt) folds the two empty cases, an unchanged text and a text that does not
    // parse, into one "no value".
    if (const auto typed = ChangedValue(Edit1->text().toStdString(), shown_, depth).value_or(std::nullopt)) {
        const double v = *typed;
        MinDepthSuggestion = v;
        // Without a main window only the global is updated.
        if (Form1) {
            Form1->core.Settings.MinDepthSuggestion = v;
            // The value is written in the same text form the dialog shows.
            if (platform::RegistryIniFile* st = Form1->core.SettingsStore.get())
                Write(*st, settings::OptionsMinDybdeForslag, MinDepthText(v));
        }
    }
    // Text that was refused still closes the dialog with accept, leaving the depth as it was.
    accept();
}

} // namespace kvui
