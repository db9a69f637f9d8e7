/*
 * Builds the date-line repair dialog and moves its values in and out as a TDateLineAnswer.
 * FormShow fills in the heading, the line as received and the default edit texts. Ask shows the
 * dialog modally, and Answer reads the edits back. FormShow and Answer dereference the widget
 * pointers that BuildContents sets, so BuildContents must have run before either is called.
 */
#include "terminal/ui/download/date_line_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "terminal/ui/core/download/repair_dlg_logic.h"
#include "terminal/ui/reader_names.h"

using namespace kvcomm;

namespace kvui {

FormVar<TDateLineDlg> DateLineDlg;

namespace {

// Converts through UTF-8, so non-ASCII bytes in a received line come through as characters rather
// than as Latin-1.
QString qs(const std::string& s) { return QString::fromUtf8(s.c_str()); }

} // namespace

TDateLineDlg::TDateLineDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TDateLineDlg");
    setWindowTitle("Error in date line");
}

void TDateLineDlg::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    // Plain text, so a received line that looks like markup is shown as it came.
    Label2->setTextFormat(Qt::PlainText);
    lay->addWidget(Label1);
    lay->addWidget(Label2);
    auto* grid = new QGridLayout;
    // Each call adds one label and edit pair. The label goes in column col*2 and the edit in
    // col*2+1; for example, Minute (row 1, col 1) takes columns 2 and 3.
    auto edit = [&](const char* name, const char* label, int row, int col) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaximumWidth(60);
        grid->addWidget(NewLabelFor(label, this, e), row, col * 2);
        grid->addWidget(e, row, col * 2 + 1);
        return e;
    };
    EditYr = edit("EditYr", "Year", 0, 0);
    EditMn = edit("EditMn", "Month", 0, 1);
    EditDa = edit("EditDa", "Day", 0, 2);
    EditHr = edit("EditHr", "Hour", 1, 0);
    EditMi = edit("EditMi", "Minute", 1, 1);
    EditSc = edit("EditSc", "Second", 1, 2);
    EditIn = edit("EditIn", "Interval", 2, 0);
    RadioMi = new QRadioButton("Minutes", this);
    RadioMi->setObjectName("RadioMi");
    RadioSc = new QRadioButton("Seconds", this);
    RadioSc->setObjectName("RadioSc");
    // The radio buttons take columns 2 and 3 of row 2, beside Interval, which takes columns 0 and
    // 1. Both have this dialog as parent, so they are mutually exclusive.
    grid->addWidget(RadioMi, 2, 2);
    grid->addWidget(RadioSc, 2, 3);
    lay->addLayout(grid);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    lay->addWidget(OKBtn, 0, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TDateLineDlg::FormShow(const std::string& line, int32_t measNo)
{
    Label1->setText(qs(DateLineHeading(measNo)));
    Label2->setText(qs(line));
    const TDateLineAnswer a = DefaultDateLineAnswer();
    EditYr->setText(qs(a.EditYr));
    EditMn->setText(qs(a.EditMn));
    EditDa->setText(qs(a.EditDa));
    EditHr->setText(qs(a.EditHr));
    EditMi->setText(qs(a.EditMi));
    EditSc->setText(qs(a.EditSc));
    EditIn->setText(qs(a.EditIn));
    // Seconds is checked on every showing, whatever was chosen the last time.
    RadioSc->setChecked(true);
}

TDateLineAnswer TDateLineDlg::Answer() const
{
    TDateLineAnswer a;
    a.EditYr = EditYr->text().toStdString();
    a.EditMn = EditMn->text().toStdString();
    a.EditDa = EditDa->text().toStdString();
    a.EditHr = EditHr->text().toStdString();
    a.EditMi = EditMi->text().toStdString();
    a.EditSc = EditSc->text().toStdString();
    a.EditIn = EditIn->text().toStdString();
    // Only the Minutes state is returned; Seconds is its opposite because the two buttons are
    // exclusive.
    a.RadioMi = RadioMi->isChecked();
    return a;
}

TDateLineAnswer TDateLineDlg::Ask(const std::string& line, int32_t measNo)
{
    FormShow(line, measNo);
    // The result of exec is not used. Escape or the close box returns the edits exactly as OK
    // does.
    exec();
    return Answer();
}

} // namespace kvui
