#include "terminal/ui/export/surfer_sel_dlg.h"
#include "terminal/ui/reader_names.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace kvui {

FormVar<TSurferSelDlg> SurferSelDlg;

TSurferSelDlg::TSurferSelDlg(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("TSurferSelDlg");
    setWindowTitle(QString::fromUtf8(TSurferSelDlgLogic::Caption));
}

void TSurferSelDlg::BuildContents()
{
    auto* grid = new QGridLayout(this);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    EditFile = edit("EditFile");
    EditFile->setReadOnly(true);
    EditFirst = edit("EditFirst");
    EditLast = edit("EditLast");
    EditDepth = edit("EditDepth");
    EditX = edit("EditX");
    LoadBtn = new QToolButton(this);
    LoadBtn->setObjectName("LoadBtn");
    LoadBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    LoadBtn->setToolTip("Choose the station's file");
    SelBtn = new QToolButton(this);
    SelBtn->setObjectName("SelBtn");
    SelBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SelBtn->setToolTip("Select the measurements");
    CheckAuto = new QCheckBox("Auto", this);
    CheckAuto->setObjectName("CheckAuto");

    grid->addWidget(NewLabelFor("File name:", this, EditFile), 0, 0);
    grid->addWidget(EditFile, 0, 1);
    grid->addWidget(LoadBtn, 0, 2);
    grid->addWidget(NewLabelFor("First valid:", this, EditFirst), 1, 0);
    grid->addWidget(EditFirst, 1, 1);
    grid->addWidget(SelBtn, 1, 2);
    grid->addWidget(NewLabelFor("Last valid:", this, EditLast), 2, 0);
    grid->addWidget(EditLast, 2, 1);
    grid->addWidget(NewLabelFor("Depth:", this, EditDepth), 3, 0);
    grid->addWidget(EditDepth, 3, 1);
    grid->addWidget(CheckAuto, 3, 2);
    grid->addWidget(NewLabelFor("X-position:", this, EditX), 4, 0);
    grid->addWidget(EditX, 4, 1);
    // The two picture buttons are said as their tips read.
    for (QToolButton* b : {LoadBtn, SelBtn})
        b->setAccessibleName(b->toolTip());
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    grid->addWidget(buttons, 5, 0, 1, 3);

    connect(LoadBtn, &QToolButton::clicked, this, [this] {
        store();
        if (host_)
            logic.LoadClick(*host_);
        load();
    });
    connect(SelBtn, &QToolButton::clicked, this, [this] {
        store();
        if (host_)
            logic.SelClick(*host_);
        load();
    });
    connect(CheckAuto, &QCheckBox::clicked, this, [this] {
        store();
        logic.CheckAutoClick();
        load();
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        store();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    logic.FormCreate();
}

void TSurferSelDlg::load()
{
    EditFile->setText(QString::fromUtf8(logic.EditFile));
    EditFirst->setText(QString::fromUtf8(logic.EditFirst));
    EditLast->setText(QString::fromUtf8(logic.EditLast));
    EditDepth->setText(QString::fromUtf8(logic.EditDepth));
    EditX->setText(QString::fromUtf8(logic.EditX));
    CheckAuto->setChecked(logic.CheckAuto);
    EditDepth->setEnabled(logic.EditDepthEnabled);
    SelBtn->setEnabled(logic.SelBtnEnabled);
}

void TSurferSelDlg::store()
{
    logic.EditFirst = EditFirst->text().toStdString();
    logic.EditLast = EditLast->text().toStdString();
    logic.EditDepth = EditDepth->text().toStdString();
    logic.EditX = EditX->text().toStdString();
    logic.CheckAuto = CheckAuto->isChecked();
}

bool TSurferSelDlg::Execute(const TSectionHost& Host)
{
    host_ = &Host;
    logic.FormShow();
    load();
    const bool ok = exec() == QDialog::Accepted;
    host_ = nullptr;
    return ok;
}

} // namespace kvui
