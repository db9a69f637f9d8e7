/*
 * Builds and runs the modal dialog for three depth sections, each with a start depth, an increment
 * and an enabled box, all mirroring TConfigSectionsLogic. The editable line edits live in Fields,
 * indexed by TField. Their texts are copied into logic.Texts before the logic checks them, and
 * showLogic copies the logic's state back into the widgets. A field is checked when the focus
 * leaves it for anything other than OK or Cancel. OK checks every field at once and puts the focus
 * on the field the logic names.
 */
#include "terminal/ui/tables/config_sections_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

// The global instance pointer; the destructor clears it only when it still points at this dialog.
FormVar<TConfigSectionsDlg> ConfigSectionsDlg;

namespace {

using TField = TConfigSectionsLogic::TField;

// Creates a right-aligned line edit with the given object name, wide enough for seven digits plus
// 12 pixels of padding.
QLineEdit* field(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(QFontMetrics(e->font()).horizontalAdvance(QStringLiteral("0000000")) + 12);
    return e;
}

} // namespace

TConfigSectionsDlg::TConfigSectionsDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TConfigSectionsDlg");
    setWindowTitle(TConfigSectionsLogic::Caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void TConfigSectionsDlg::BuildContents()
{
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    const char* minNames[3] = {"EditMin1", "EditMin2", "EditMin3"};
    const char* intvNames[3] = {"EditIntv1", "EditIntv2", "EditIntv3"};
    // Entry 0 is never read, because section 1's start edit is not an entry of Fields.
    const TField minFields[3] = {TConfigSectionsLogic::FieldCount, TConfigSectionsLogic::fMin2,
                                 TConfigSectionsLogic::fMin3};
    const TField intvFields[3] = {TConfigSectionsLogic::fIntv1, TConfigSectionsLogic::fIntv2,
                                  TConfigSectionsLogic::fIntv3};
    QCheckBox* boxes[3] = {};
    for (int s = 0; s < 3; ++s) {
        auto* group = new QGroupBox(QString("Section%1").arg(s + 1), this);
        group->setObjectName(QString("GroupBox%1").arg(s + 1));
        auto* g = new QGridLayout(group);
        QLineEdit* min = field(group, minNames[s]);
        QLineEdit* intv = field(group, intvNames[s]);
        g->addWidget(NewLabelFor("Depths from:", group, min), 0, 0);
        g->addWidget(min, 0, 1);
        g->addWidget(new QLabel("m", group), 0, 2);
        g->addWidget(NewLabelFor("Increments:", group, intv), 1, 0);
        g->addWidget(intv, 1, 1);
        g->addWidget(new QLabel("m", group), 1, 2);
        boxes[s] = new QCheckBox("Enabled", group);
        boxes[s]->setObjectName(QString("cbActive%1").arg(s + 1));
        g->addWidget(boxes[s], 2, 0, 1, 3);
        row->addWidget(group);
        // Section 1 always starts at 0 m, so its start edit is fixed, disabled and kept out of
        // Fields; neither showLogic nor the focus checks touch it.
        if (s == 0) {
            EditMin1 = min;
            min->setReadOnly(true);
            min->setEnabled(false);
            min->setText("0");
        } else {
            Fields[minFields[s]] = min;
        }
        Fields[intvFields[s]] = intv;
    }
    cbActive1 = boxes[0];
    cbActive2 = boxes[1];
    cbActive3 = boxes[2];
    // Section 1 is always in use, so its box stays ticked and cannot be changed.
    cbActive1->setChecked(true);
    cbActive1->setEnabled(false);
    outer->addLayout(row);
    const OkCancelButtons b = AddOkCancel(*this, *outer);
    OKBtn = b.ok;
    CancelBtn = b.cancel;
    // SetFixedSize makes the dialog take its layout's size hint and stops the user from resizing
    // it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Focus events of every editable field pass through eventFilter, which is how leaving a field
    // triggers its check.
    for (QLineEdit* e : Fields)
        e->installEventFilter(this);
    // The click goes through the logic first, and showLogic then redraws every field and box, so
    // the widgets show whatever state the logic settles on.
    connect(cbActive2, &QCheckBox::clicked, this, [this](bool on) {
        logic.SetActive2(on);
        showLogic();
    });
    connect(cbActive3, &QCheckBox::clicked, this, [this](bool on) {
        logic.SetActive3(on);
        showLogic();
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

// Copies logic.Texts into the editable fields in TField order and the logic's two switches into
// the boxes; nothing is read back from the widgets.
void TConfigSectionsDlg::showLogic()
{
    for (int f = 0; f < TConfigSectionsLogic::FieldCount; ++f)
        Fields[f]->setText(QString::fromUtf8(logic.Texts[static_cast<size_t>(f)].c_str()));
    cbActive2->setChecked(logic.Active2);
    cbActive3->setChecked(logic.Active3);
}

// On refusal the typed text stays and the focus is queued back to the field; on acceptance the
// field shows the text as the logic rewrote it.
bool TConfigSectionsDlg::FieldLeft(TField f)
{
    logic.Texts[f] = Fields[f]->text().toStdString();
    if (!logic.Leave(f)) {
        // The focus goes back to the field once the message is gone.
        QTimer::singleShot(0, Fields[f], [e = Fields[f]] { e->setFocus(); });
        return false;
    }
    Fields[f]->setText(QString::fromUtf8(logic.Texts[f].c_str()));
    return true;
}

bool TConfigSectionsDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Going to OK or Cancel is not leaving a field: OK checks every field
    // itself, and Cancel keeps nothing.
    const QWidget* next = QApplication::focusWidget();
    // checking_ blocks a nested check: anything Leave or Ok does that moves the focus would
    // otherwise fire another FocusOut while the first check is still running. isVisible skips
    // focus losses while the dialog is hidden.
    if (e->type() == QEvent::FocusOut && !checking_ && isVisible() && next != OKBtn && next != CancelBtn) {
        for (int f = 0; f < TConfigSectionsLogic::FieldCount; ++f)
            if (watched == Fields[f]) {
                checking_ = true;
                FieldLeft(static_cast<TField>(f));
                checking_ = false;
            }
    }
    // The event is always passed on, so the field still gets its own focus-out handling.
    return QDialog::eventFilter(watched, e);
}

// Copies every field into the logic first, because a field edited but never left has not been
// checked yet; logic.Ok then checks them all.
void TConfigSectionsDlg::OKBtnClick()
{
    for (int f = 0; f < TConfigSectionsLogic::FieldCount; ++f)
        logic.Texts[static_cast<size_t>(f)] = Fields[f]->text().toStdString();
    // Default target for the focus if Ok fails without naming a field.
    TField failed = TConfigSectionsLogic::fIntv1;
    // Set while Ok runs, so focus-outs it causes do not start field checks of their own.
    checking_ = true;
    const bool ok = logic.Ok(&failed);
    checking_ = false;
    if (!ok) {
        Fields[failed]->setFocus();
        return;
    }
    accept();
}

// accept is reached only after logic.Ok succeeds in OKBtnClick, so a true result means the new
// sections passed the checks.
bool TConfigSectionsDlg::Execute()
{
    logic.FormShow();
    showLogic();
    return exec() == QDialog::Accepted;
}

TConfigSectionsDlg::~TConfigSectionsDlg()
{
    if (ConfigSectionsDlg == this)
        ConfigSectionsDlg = nullptr;
}

} // namespace kvui
