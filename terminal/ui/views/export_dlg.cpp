/*
 * Builds a modal dialog of three radio groups (contents, delimiter and file type), a one-character
 * delimiter edit and two check boxes, all mirroring TExportDlgLogic. The widgets decide nothing
 * themselves. Each radio click first copies the edit and boxes into the logic with takeControls,
 * lets the logic react to the choice, then redraws every widget from it with showLogic. OK also
 * copies the controls in before closing, so the logic holds the final choices for the caller.
 */
#include "terminal/ui/views/export_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "terminal/ui/dialog_buttons.h"

namespace kvui {

FormVar<TExportDlg> ExportDlg;

namespace {

// Each button's id in the QButtonGroup is its index, which is what idClicked passes on and what
// showLogic indexes with. The buttons come back through the array, and the box's layout optionally
// does too, so the caller can add widgets under the buttons.
QGroupBox* radioGroup(QWidget* parent, const char* name, const char* title, QButtonGroup*& group,
                      QRadioButton** buttons, const char* const* items, int count, QLayout** itemsLayout = nullptr)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto* lay = new QVBoxLayout(box);
    // Parented to the box, so Qt deletes the button group along with the box.
    group = new QButtonGroup(box);
    for (int i = 0; i < count; ++i) {
        buttons[i] = new QRadioButton(items[i], box);
        group->addButton(buttons[i], i);
        lay->addWidget(buttons[i]);
    }
    if (itemsLayout)
        *itemsLayout = lay;
    return box;
}

} // namespace

TExportDlg::TExportDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TExportDlg");
    setWindowTitle(TExportDlgLogic::Caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void TExportDlg::BuildContents()
{
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    RadioGroup1 = radioGroup(this, "RadioGroup1", "Contents", Contents, ContentsButtons,
                             TExportDlgLogic::ContentsItems, 3);
    QLayout* delimiterItems = nullptr;
    RadioGroup2 = radioGroup(this, "RadioGroup2", "Delimiter", Delimiter, DelimiterButtons,
                             TExportDlgLogic::DelimiterItems, 3, &delimiterItems);
    // The edit sits under the three delimiter buttons inside the same group box.
    EditDelimiter = new QLineEdit(RadioGroup2);
    EditDelimiter->setObjectName("EditDelimiter");
    EditDelimiter->setMaxLength(1);
    EditDelimiter->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("MMM")) + 8);
    delimiterItems->addWidget(EditDelimiter);
    RadioGroup3 = radioGroup(this, "RadioGroup3", "File type", FileType, FileTypeButtons,
                             TExportDlgLogic::FileTypeItems, 2);
    // Created hidden; Execute hides it again on every showing.
    SpinEditSer = new QSpinBox(this);
    SpinEditSer->setObjectName("SpinEditSer");
    SpinEditSer->hide();
    grid->addWidget(RadioGroup1, 0, 0, 2, 1);
    grid->addWidget(RadioGroup2, 0, 1, 2, 1);
    grid->addWidget(RadioGroup3, 0, 2);
    outer->addLayout(grid);
    CheckBoxPos = new QCheckBox("Include GPS position", this);
    CheckBoxPos->setObjectName("CheckBoxPos");
    cbUD = new QCheckBox("Include U/D-cast", this);
    cbUD->setObjectName("cbUD");
    outer->addWidget(CheckBoxPos);
    outer->addWidget(cbUD);
    const OkCancelButtons b = AddOkCancel(*this, *outer);
    OKBtn = b.ok;
    CancelBtn = b.cancel;
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // takeControls runs before the choice so that a typed delimiter and the box states survive
    // showLogic rewriting every widget from the logic.
    connect(Contents, &QButtonGroup::idClicked, this, [this](int i) {
        takeControls();
        logic.ChooseContents(i);
        showLogic();
    });
    connect(Delimiter, &QButtonGroup::idClicked, this, [this](int i) {
        takeControls();
        logic.ChooseDelimiter(i);
        showLogic();
    });
    connect(FileType, &QButtonGroup::idClicked, this, [this](int i) {
        takeControls();
        logic.ChooseFileType(i);
        showLogic();
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        takeControls();
        accept();
    });
}

void TExportDlg::showLogic()
{
    // The logic's choices are used directly as indices, so they must lie in 0..2, 0..2 and 0..1.
    ContentsButtons[logic.Contents]->setChecked(true);
    DelimiterButtons[logic.Delimiter]->setChecked(true);
    FileTypeButtons[logic.FileType]->setChecked(true);
    EditDelimiter->setText(QString::fromUtf8(logic.Other.c_str()));
    EditDelimiter->setEnabled(logic.OtherDelimiterEnabled());
    CheckBoxPos->setVisible(logic.BoxesShown);
    cbUD->setVisible(logic.BoxesShown);
    CheckBoxPos->setEnabled(logic.PositionsEnabled());
    // A disabled position box always shows unticked, whatever logic.Positions holds, and the next
    // takeControls stores that untick.
    CheckBoxPos->setChecked(logic.Positions && logic.PositionsEnabled());
    cbUD->setEnabled(logic.CastMarkEnabled());
    cbUD->setChecked(logic.CastMark);
}

void TExportDlg::takeControls()
{
    logic.Other = EditDelimiter->text().toStdString();
    logic.Positions = CheckBoxPos->isChecked();
    logic.CastMark = cbUD->isChecked();
}

// The caption is set per call. adjustSize is needed because showLogic may show or hide the two
// check boxes, which changes the size the dialog needs.
bool TExportDlg::Execute(const char* Caption)
{
    setWindowTitle(Caption);
    RadioGroup1->setEnabled(true);
    SpinEditSer->hide();
    showLogic();
    adjustSize();
    return exec() == QDialog::Accepted;
}

TExportDlg::~TExportDlg()
{
    if (ExportDlg == this)
        ExportDlg = nullptr;
}

} // namespace kvui
