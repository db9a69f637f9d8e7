#include "terminal/ui/export/tide_export_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "terminal/ui/export/dialog_fields.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

FormVar<TTideExportDlg> TideExportDlg;

TTideExportDlg::TTideExportDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TTideExportDlg");
    setWindowTitle(QString::fromUtf8(TTideExportDlgLogic::Caption));
}

void TTideExportDlg::BuildContents()
{
    auto* grid = new QGridLayout(this);
    EditLat = NamedEdit(this, "EditLat");
    EditLatMin = NamedEdit(this, "EditLatMin");
    EditLatSek = NamedEdit(this, "EditLatSek");
    EditLong = NamedEdit(this, "EditLong");
    EditLongMin = NamedEdit(this, "EditLongMin");
    EditLongSek = NamedEdit(this, "EditLongSek");
    EditDens = NamedEdit(this, "EditDens");
    for (QLineEdit* e : {EditLat, EditLatMin, EditLatSek, EditLong, EditLongMin, EditLongSek, EditDens})
        e->setMaximumWidth(80);
    auto row = [&](int r, const char* caption, QLineEdit* deg, QLineEdit* min, QLineEdit* sec) {
        // Degrees beside the caption, then minutes and seconds.
        QLabel* label = NewLabelFor(caption, this, deg);
        NamePart(min, label->text(), "minutes");
        NamePart(sec, label->text(), "seconds");
        grid->addWidget(label, r, 0);
        grid->addWidget(deg, r, 1);
        grid->addWidget(new QLabel(QString::fromUtf8("\xC2\xB0"), this), r, 2);
        grid->addWidget(min, r, 3);
        grid->addWidget(new QLabel("'", this), r, 4);
        grid->addWidget(sec, r, 5);
        grid->addWidget(new QLabel("\"", this), r, 6);
    };
    row(0, "Latitude:", EditLat, EditLatMin, EditLatSek);
    row(1, "Longitude:", EditLong, EditLongMin, EditLongSek);
    grid->addWidget(NewLabelFor("Density:", this, EditDens), 2, 0);
    grid->addWidget(EditDens, 2, 1);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, 3, 0, 1, 7);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TTideExportDlg::load(const TTideExportDlgLogic& l)
{
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {EditLat, &l.Lat},   {EditLatMin, &l.LatMin},   {EditLatSek, &l.LatSek}, {EditLong, &l.Long},
        {EditLongMin, &l.LongMin}, {EditLongSek, &l.LongSek}, {EditDens, &l.Dens}};
    for (const auto& [e, text] : fields)
        e->setText(QString::fromUtf8(*text));
}

void TTideExportDlg::OKBtnClick()
{
    if (!logic_)
        return;
    TTideExportDlgLogic& l = *logic_;
    l.Lat = EditLat->text().toStdString();
    l.LatMin = EditLatMin->text().toStdString();
    l.LatSek = EditLatSek->text().toStdString();
    l.Long = EditLong->text().toStdString();
    l.LongMin = EditLongMin->text().toStdString();
    l.LongSek = EditLongSek->text().toStdString();
    l.Dens = EditDens->text().toStdString();
    const TTideExportDlgLogic::TField failed = l.OKBtnClick();
    load(l);
    QLineEdit* const focus[] = {nullptr, EditLat, EditLatMin, EditLatSek, EditLong, EditLongMin, EditLongSek};
    if (failed == TTideExportDlgLogic::fNone)
        accept();
    else
        focus[failed]->setFocus();
}

bool TTideExportDlg::Execute(TTideExportDlgLogic& Logic)
{
    logic_ = &Logic;
    load(Logic);
    OKBtn->setDefault(true);
    EditDens->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    logic_ = nullptr;
    return ok;
}

} // namespace kvui
