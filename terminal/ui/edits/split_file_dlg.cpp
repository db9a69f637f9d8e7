/*
 * Lets the user pick an input measurement set, a series to split it at and two output sets, then
 * hands them to SplitMeasFileSet. LoadBtnClick opens the chosen input through the shared
 * MeasFileBase and OpenMeasFile state. It then borrows the shared selection dialog through
 * SelectSplitSeries, with its range controls disabled so that only a series number is chosen, and
 * SelSeries comes back into EditSer. SpeedButtonClick fills File1 or File2, and OKBtnClick runs
 * the split, closes the input set and reports the result. FormShow empties every name and disables
 * the series edit and Select button, and a successful Load is what enables them again.
 */
#include "terminal/ui/edits/split_file_dlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/data/edits/split_set.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/views/select_dlg.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TSplitFileDlg> SplitFileDlg;

namespace {

// Description and pattern are separated by "|"; the same filter serves the input's open dialog and
// both save dialogs.
const char* kFilter = "Measurement Files (*.KV5)|*.KV5";

// The title of the save dialog of an output part (1 the first, else the last).
const char* saveTitle(int tag) { return tag == 1 ? "Save first part as" : "Save last part as"; }

// Gives only the file name of a base for display, e.g. "dir/run7" shows as "run7"; an empty base
// shows an empty edit.
QString shortName(const std::string& base)
{
    return base.empty() ? QString() : QFileInfo(QString::fromStdString(base)).fileName();
}

} // namespace

// Returns false when the selection form does not exist. Otherwise it changes the shared dialog
// only for this one run and puts back the caption, the palettes and the enabled state on both OK
// and Cancel, so later users of the dialog see it as before.
bool SelectSplitSeries()
{
    if (!SelectDlg)
        return false;
    TSelectDlgForm& d = *SelectDlg;
    const QString caption = d.windowTitle();
    QWidget* spins[] = {d.SpinFirst, d.SpinLast, d.SpinCount};
    // The spinners' own palettes are saved before greying so they can be restored exactly; the
    // grey one paints text in the button colour.
    QPalette palettes[3];
    for (int i = 0; i < 3; ++i) {
        palettes[i] = spins[i]->palette();
        QPalette grey = palettes[i];
        grey.setColor(QPalette::Text, grey.color(QPalette::Button));
        spins[i]->setPalette(grey);
        spins[i]->setEnabled(false);
    }
    d.CheckBoxUpCast->setEnabled(false);
    d.cbMask0Depth->setEnabled(false);
    d.setWindowTitle("Split at series number");
    const bool ok = d.Execute();
    d.setWindowTitle(caption);
    for (int i = 0; i < 3; ++i) {
        spins[i]->setPalette(palettes[i]);
        spins[i]->setEnabled(true);
    }
    d.CheckBoxUpCast->setEnabled(true);
    d.cbMask0Depth->setEnabled(true);
    return ok;
}

TSplitFileDlg::TSplitFileDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TSplitFileDlg");
    setWindowTitle("Split measurement file");
}

// Builds one form row per name: a line edit, its label and an optional button beside it.
void TSplitFileDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto row = [&](QLineEdit*& edit, const char* name, const char* label, QWidget* extra) {
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        // Only the series edit is writable; the three file edits get their text solely from the
        // Load and "..." handlers, which check the names first.
        edit->setReadOnly(std::string(name) != "EditSer");
        auto* h = new QHBoxLayout;
        h->addWidget(edit, 1);
        if (extra)
            h->addWidget(extra);
        form->addRow(NewLabelFor(label, this, edit), h);
    };
    LoadBtn = new QPushButton("Load...", this);
    LoadBtn->setObjectName("LoadBtn");
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("...");
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setText("...");
    // Each "..." button is named by the file it asks for.
    SetReaderName(SpeedButton1, saveTitle(1));
    SetReaderName(SpeedButton2, saveTitle(2));
    SelBtn = new QPushButton("Select...", this);
    SelBtn->setObjectName("SelBtn");
    row(EditInFile, "EditInFile", "Input file name:", LoadBtn);
    row(EditSer, "EditSer", "Split at series number:", SelBtn);
    row(EditFile1, "EditFile1", "First part of file:", SpeedButton1);
    row(EditFile2, "EditFile2", "Last part of file:", SpeedButton2);
    lay->addLayout(form);
    auto buttons = AddOkCancel(*this, *lay);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SelBtn, &QPushButton::clicked, this, [this] { SelBtnClick(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButtonClick(1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButtonClick(2); });
    resize(480, 180);
}

// Clears the stored names and all four edits; the series edit and Select stay disabled until
// LoadBtnClick finds an input file.
void TSplitFileDlg::FormShow()
{
    InFile.clear();
    File1.clear();
    File2.clear();
    for (QLineEdit* e : {EditInFile, EditFile1, EditFile2, EditSer})
        e->clear();
    EditSer->setEnabled(false);
    SelBtn->setEnabled(false);
}

void TSplitFileDlg::LoadBtnClick()
{
    platform::FileChoice c;
    c.filter = kFilter;
    c.defaultExt = "KV5";
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return;
    // Names are kept without extension and ".KV5" is appended where a file is needed, e.g.
    // "dir/run7.KV5" is kept as "dir/run7".
    const std::string candidate = StripFileExt(*chosen);
    // An output that names the new input is cleared, so the split is never given its own input as
    // an output; this happens even if the file then turns out to be missing.
    if (candidate == File1) {
        File1.clear();
        EditFile1->clear();
    }
    if (candidate == File2) {
        File2.clear();
        EditFile2->clear();
    }
    // The lookup ignores case; an empty result means no such file, and InFile keeps its earlier
    // value.
    if (FindFileCaseless(candidate + ".KV5").empty()) {
        platform::Message m;
        m.text = candidate + ".KV5\rThis file cannot be found.\r"
                             "Make sure that you have specified the correct path and filename";
        m.icon = platform::Icon::Warning;
        m.beep = true;
        platform::prompt().ask(m);
        return;
    }
    InFile = candidate;
    EditInFile->setText(shortName(InFile));
    // The set is opened through the shared file state, and the selection counters are reset before
    // the series dialog is shown.
    MeasFileBase = InFile;
    OpenMeasFile();
    SetShown = false;
    SelRecordCount = 0;
    // The dialog's result is not checked: EditSer shows SelSeries either way and the series
    // controls are enabled either way.
    SelectSplitSeries();
    EditSer->setText(QString::number(SelSeries));
    EditSer->setEnabled(true);
    SelBtn->setEnabled(true);
}

void TSplitFileDlg::SelBtnClick()
{
    if (SelectSplitSeries())
        EditSer->setText(QString::number(SelSeries));
}

void TSplitFileDlg::SpeedButtonClick(int tag)
{
    // A reference, so assigning to name updates File1 or File2 itself.
    std::string& name = tag == 1 ? File1 : File2;
    QLineEdit* edit = tag == 1 ? EditFile1 : EditFile2;
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.title = saveTitle(tag);
    c.filter = kFilter;
    c.defaultExt = "KV5";
    c.fileName = name;
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return;
    const std::string candidate = StripFileExt(*chosen);
    // When the user declines to replace an existing file, the earlier name and edit stay
    // unchanged.
    if (!MayReplaceFileCaseless(candidate + ".KV5"))
        return;
    // Choosing the input itself as an output leaves that part unset instead.
    name = candidate == InFile ? std::string() : candidate;
    edit->setText(shortName(name));
}

void TSplitFileDlg::OKBtnClick()
{
    bool ok = false;
    // Text that is not an integer sets ok to false, and 0 is passed in place of a series number.
    const int s = EditSer->text().trimmed().toInt(&ok);
    std::string why;
    const TSplitResult r = SplitMeasFileSet(InFile, File1, File2, ok ? s : 0, &why);
    // The input was opened to choose the series; the window shows no set after.
    CloseMeasFile();
    const std::string text = SplitMessage(r, InFile, why);
    // An empty message means nothing needs reporting; unless the split is Done the dialog stays
    // open so the choices can be changed.
    if (!text.empty())
        platform::showError(text);
    if (r == TSplitResult::Done)
        accept();
}

} // namespace kvui
