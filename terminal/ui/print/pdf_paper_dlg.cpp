// The printer set-up of the PDF output: its paper.
#include "terminal/ui/print/pdf_paper_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/ui/core/print/pdf_paper.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

// The dialog holds a reference to the printer, so the printer must outlive it. A4 is chosen when
// the printer's page size matches no listed sheet.
TPdfPaperDlg::TPdfPaperDlg(QPrinter& Printer, QWidget* parent) : QDialog(parent), printer_(Printer)
{
    setObjectName("PdfPaperDlg");
    setWindowTitle("Printer setup");
    auto* lay = new QVBoxLayout(this);
    lblText = new QLabel(kPdfPaperText, this);
    lblText->setWordWrap(true);
    lblText->setMaximumWidth(340);
    lay->addWidget(lblText);
    auto* row = new QHBoxLayout;
    auto* paperLabel = new QLabel("Paper size:", this);
    row->addWidget(paperLabel);
    cbPaper = new QComboBox(this);
    cbPaper->setObjectName("cbPaper");
    LabelFor(paperLabel, cbPaper);
    // The items follow PdfPaperSheets in order, so a combo index is a sheet index. OKBtnClick
    // relies on this.
    for (const TPaperSheet& s : PdfPaperSheets())
        cbPaper->addItem(QString::fromStdString(s.Name));
    // The printer's sheet is chosen; a sheet of another size offers A4.
    const QSizeF now = Printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    // The printer's page size is read in millimetres. A negative index means it matches no listed
    // sheet.
    const int at = PdfPaperIndex(now.width(), now.height());
    cbPaper->setCurrentIndex(at >= 0 ? at : PdfPaperIndex(210, 297));
    row->addWidget(cbPaper, 1);
    lay->addLayout(row);
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    connect(b.ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TPdfPaperDlg::OKBtnClick()
{
    const int i = cbPaper->currentIndex();
    const std::vector<TPaperSheet>& sheets = PdfPaperSheets();
    // The range check covers an empty combo, whose index is -1. The size is given in millimetres
    // with FuzzyMatch, so Qt may take a standard page size close to it. The dialog is accepted in
    // every case.
    if (i >= 0 && i < static_cast<int>(sheets.size()))
        printer_.setPageSize(QPageSize(QSizeF(sheets[i].WidthMm, sheets[i].HeightMm), QPageSize::Millimeter, QString(),
                                       QPageSize::FuzzyMatch));
    accept();
}

} // namespace kvui
