/*
 * Edits the header fields of a TdlgASVPLogic: position, radius and an optional validity period
 * given as dates and times. Execute binds the logic, and load copies it into the widgets.
 * OKBtnClick stores the widgets back, lets the logic check them, reloads whatever the logic left
 * and either accepts or focuses the field the logic named. Dates and times are TDateTime doubles,
 * day counts with the time of day as a fraction, converted to and from QDate and QTime by the
 * helpers below.
 */
#include "terminal/ui/export/asvp_dlg.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <cmath>

#include "terminal/ui/export/dialog_fields.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgASVP> dlgASVP;

namespace {

// Day zero of TDateTime: the whole part counts days from here and the fraction is the time of day,
// e.g. 2.75 is 1900-01-01 18:00:00.
const QDate kEpoch(1899, 12, 30);

// floor keeps only whole days, so the time fraction of the value never moves the date.
QDate datePart(TDateTime t) { return kEpoch.addDays(static_cast<qint64>(std::floor(t))); }

QTime timePart(TDateTime t)
{
    // Rounding can reach a full day for a fraction just below 1, e.g. 0.9999999999 rounds to
    // 86400000 ms; the clamp keeps it at 23:59:59.999, which is still a valid QTime.
    const double ms = std::round((t - std::floor(t)) * 86400000.0);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::min(ms, 86399999.0)));
}

// Gives whole days only; the time goes into a separate field through fromTime, e.g. 12:00:00
// becomes 43200000 / 86400000 = 0.5.
TDateTime fromDate(const QDate& d) { return static_cast<double>(kEpoch.daysTo(d)); }

TDateTime fromTime(const QTime& t) { return t.msecsSinceStartOfDay() / 86400000.0; }

} // namespace

TdlgASVP::TdlgASVP(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TdlgASVP");
    setWindowTitle(QString::fromUtf8(TdlgASVPLogic::Caption));
}

void TdlgASVP::BuildContents()
{
    auto* grid = new QGridLayout(this);
    edtLat = NamedEdit(this, "edtLat");
    edtNS = NamedEdit(this, "edtNS");
    edtLong = NamedEdit(this, "edtLong");
    edtEW = NamedEdit(this, "edtEW");
    edtRadii = NamedEdit(this, "edtRadii");
    CoordinateRow(grid, 0, "Latitude:", edtLat, edtNS);
    CoordinateRow(grid, 1, "Longitude:", edtLong, edtEW);
    grid->addWidget(NewLabelFor("Radii:", this, edtRadii), 2, 0);
    grid->addWidget(edtRadii, 2, 1);
    grid->addWidget(new QLabel("m", this), 2, 2);

    cbValFrom = new QCheckBox("Enable valid from/to", this);
    cbValFrom->setObjectName("cbValFrom");
    grid->addWidget(cbValFrom, 3, 0, 1, 4);
    cbDateFrom = new QDateEdit(this);
    cbDateFrom->setObjectName("cbDateFrom");
    sbTimeFrom = new QTimeEdit(this);
    sbTimeFrom->setObjectName("sbTimeFrom");
    cbDateTo = new QDateEdit(this);
    cbDateTo->setObjectName("cbDateTo");
    sbTimeTo = new QTimeEdit(this);
    sbTimeTo->setObjectName("sbTimeTo");
    for (QDateEdit* d : {cbDateFrom, cbDateTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
    }
    for (QTimeEdit* t : {sbTimeFrom, sbTimeTo})
        t->setDisplayFormat("HH:mm:ss");
    // The date beside its label, then the time.
    QLabel* from = NewLabelFor("Valid from:", this, cbDateFrom);
    QLabel* to = NewLabelFor("Valid to:", this, cbDateTo);
    NamePart(sbTimeFrom, from->text(), "time");
    NamePart(sbTimeTo, to->text(), "time");
    grid->addWidget(from, 4, 0);
    grid->addWidget(cbDateFrom, 4, 1);
    grid->addWidget(sbTimeFrom, 4, 2, 1, 2);
    grid->addWidget(to, 5, 0);
    grid->addWidget(cbDateTo, 5, 1);
    grid->addWidget(sbTimeTo, 5, 2, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    grid->addWidget(buttons, 6, 0, 1, 4);

    // toggled also fires when load calls setChecked, but only if the state actually changes, which
    // is why load calls cbValFromClick itself as well.
    connect(cbValFrom, &QCheckBox::toggled, this, [this] { cbValFromClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgASVP::load(const TdlgASVPLogic& l)
{
    edtLat->setText(QString::fromUtf8(l.Lat));
    edtNS->setText(QString::fromUtf8(l.NS));
    edtLong->setText(QString::fromUtf8(l.Long));
    edtEW->setText(QString::fromUtf8(l.EW));
    edtRadii->setText(QString::fromUtf8(l.Radii));
    cbValFrom->setChecked(l.ValidFromTo);
    cbDateFrom->setDate(datePart(l.DateFrom));
    sbTimeFrom->setTime(timePart(l.TimeFrom));
    cbDateTo->setDate(datePart(l.DateTo));
    sbTimeTo->setTime(timePart(l.TimeTo));
    // Sets the pickers' enabled state even when the check box already had this state and toggled
    // did not fire.
    cbValFromClick();
}

void TdlgASVP::store(TdlgASVPLogic& l) const
{
    l.Lat = edtLat->text().toStdString();
    l.NS = edtNS->text().toStdString();
    l.Long = edtLong->text().toStdString();
    l.EW = edtEW->text().toStdString();
    l.Radii = edtRadii->text().toStdString();
    l.ValidFromTo = cbValFrom->isChecked();
    l.DateFrom = fromDate(cbDateFrom->date());
    l.TimeFrom = fromTime(sbTimeFrom->time());
    l.DateTo = fromDate(cbDateTo->date());
    l.TimeTo = fromTime(sbTimeTo->time());
}

void TdlgASVP::cbValFromClick()
{
    // The pickers are disabled while the box is unchecked, but store still reads their values into
    // the logic.
    const bool on = cbValFrom->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{cbDateFrom, sbTimeFrom, cbDateTo, sbTimeTo})
        w->setEnabled(on);
}

void TdlgASVP::OKBtnClick()
{
    if (!logic_)
        return;
    store(*logic_);
    const TdlgASVPLogic::TField failed = logic_->OKBtnClick();
    // Reloading after the check shows whatever the logic changed before focus moves to the failing
    // field.
    load(*logic_);
    switch (failed) {
    case TdlgASVPLogic::fNone: accept(); return;
    case TdlgASVPLogic::fLat: edtLat->setFocus(); return;
    case TdlgASVPLogic::fLong: edtLong->setFocus(); return;
    case TdlgASVPLogic::fRadii: edtRadii->setFocus(); return;
    case TdlgASVPLogic::fDateFrom:
        cbValFrom->setChecked(true);  // the pickers must be reachable to put it right
        cbDateFrom->setFocus();
        return;
    }
}

bool TdlgASVP::Execute(TdlgASVPLogic& Logic)
{
    logic_ = &Logic;
    load(Logic);
    // The default button is set again on every run.
    OKBtn->setDefault(true);
    edtLat->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    logic_ = nullptr;
    return ok;
}

} // namespace kvui
