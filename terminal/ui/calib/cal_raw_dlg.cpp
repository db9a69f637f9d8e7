/*
 * A dialog for calibration from raw data. It owns a TCalRawLogic, shows parts of it on four tabs
 * (Temperature, Conductivity, Compare and Drift) and draws the current fit in a free graph window.
 * BuildContents creates the pages, then wire() connects the logic's callbacks and the page buttons
 * to handlers. Nearly every handler changes the logic and then calls Refresh, which redraws all
 * pages with the link's busy state. Coefficient writes go through writeCoefficients, printouts
 * through printLines, and the instrument number is kept the same in the three fields that show it.
 */
#include "terminal/ui/calib/cal_raw_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "terminal/comm/link_conversation.h"
#include "terminal/ui/calib/cal_compare_page.h"
#include "terminal/ui/calib/cal_conductivity_page.h"
#include "terminal/ui/calib/cal_drift_page.h"
#include "terminal/ui/calib/cal_print.h"
#include "terminal/ui/calib/cal_temperature_page.h"
#include "terminal/ui/calib/free_graph_dlg.h"
#include "terminal/ui/calib/point_grid.h"
#include "terminal/ui/main_terminal.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/print/main_print.h"
#include "terminal/ui/print/page_setup.h"

using namespace kvcomm;

namespace kvui {

FormVar<TCalRawDlg> CalRawDlg;

namespace {

// Uses the owner when it is a TForm1, otherwise the global Form1.
TForm1& mainWindow(QWidget* owner)
{
    if (auto* f = dynamic_cast<TForm1*>(owner))
        return *f;
    return *Form1;
}

const char kWriteCaption[] = "Write coefficients";

} // namespace

// ownTerminal_ is a terminal over the main window, and logic_ takes *ownTerminal_, so ownTerminal_
// has to be initialised first.
TCalRawDlg::TCalRawDlg(QWidget* owner)
    : TStartupForm(owner), ownTerminal_(std::make_unique<MainWindowTerminal>(mainWindow(owner))),
      logic_(std::make_unique<TCalRawLogic>(mainWindow(owner).core.InstComm, *ownTerminal_))
{
    // The file dialogs start in the main window's data folder, which follows
    // the last file saved or loaded; the day log is kept there too.
    MainWindowCore* core = &mainWindow(owner).core;
    // The callbacks hold a pointer to the main window's core, so that window must outlive the
    // logic.
    logic_->Host.DataFolder = [core] { return core->DataFolder; };
    logic_->Host.SetDataFolder = [core](const std::string& folder) { core->DataFolder = folder; };
    setObjectName("CalRawDlg");
    setWindowTitle("Calibrate from raw data");
}

// Runs on a given link and terminal; it creates no terminal of its own and sets no data folder
// callbacks.
TCalRawDlg::TCalRawDlg(QWidget* owner, TQrObjComm& link, InstrumentTerminal& terminal)
    : TStartupForm(owner), logic_(std::make_unique<TCalRawLogic>(link, terminal))
{
    setObjectName("CalRawDlg");
    setWindowTitle("Calibrate from raw data");
}

TCalRawDlg::~TCalRawDlg()
{
    // The listener and the print callback both capture this, so they are removed before the dialog
    // goes.
    TLinkConversation::RemoveListener(busyListener_);
    logic_->PrintJob.Print = nullptr;
    // The pages show the logic: they go before it does.
    delete PageControl1;
}

// One printer is created on first use and kept, so its settings carry over from one printout to
// the next.
QPrinter& TCalRawDlg::Printer()
{
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setDocName("Calibration");
    }
    return *printer_;
}

void TCalRawDlg::BuildContents()
{
    QFont f = font();
    // A bold dialog font, which the pages and their fields take from the dialog.
    f.setBold(true);
    setFont(f);

    auto* lay = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    TabTemp = new TCalTemperaturePage(logic_->Temperature, PageControl1);
    TabCond = new TCalConductivityPage(logic_->Conductivity, PageControl1);
    PageControl1->addTab(TabTemp, "Temperature");
    PageControl1->addTab(TabCond, "Conductivity");
    // The tab order matters: Refresh enables tab 2, which must be Compare.
    TabCompare = new TCalComparePage(logic_->Readout, PageControl1);
    TabDrift = new TCalDriftPage(logic_->Drift, PageControl1);
    // The drift page's instrument field is kept here so that EditInstExit treats it like the other
    // two fields.
    EditInstDrift = TabDrift->EditInst4;
    PageControl1->addTab(TabCompare, "Compare");
    PageControl1->addTab(TabDrift, "Drift");
    lay->addWidget(PageControl1, 1);

    auto* bottom = new QHBoxLayout;
    BtnFreeGraph = new QPushButton("Graph", this);
    BtnFreeGraph->setObjectName("BtnFreeGraph");
    BtnFreeGraph->setAutoDefault(false);
    BtnFreeGraph->setToolTip("Show the points and the fitted curve of the page");
    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    bottom->addWidget(BtnFreeGraph);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    lay->addLayout(bottom);

    setMinimumSize(508, 432);
    // The start size is the larger of the layout's hint and 550 × 436 in each direction.
    resize(minimumSizeHint().expandedTo(QSize(550, 436)));
    wire();
    PageControl1->setCurrentIndex(0);
    // Fills every page from the logic before the dialog first shows.
    Refresh();
}

void TCalRawDlg::wire()
{
    TCalRawLogic& L = *logic_;
    // The logic's printouts go to printLines; the destructor clears this.
    L.PrintJob.Print = [this](const std::vector<std::string>& lines) { printLines(lines); };
    TabTemp->sgTemp4->Changed = [this] { Refresh(); };
    TabCond->sgCond4->Changed = [this] { Refresh(); };
    // Every fit, row change and drift change draws an open graph again.
    L.Temperature.Fitted = [this] { RedrawOpenGraph(); };
    L.Temperature.GraphCleared = [this] { RedrawOpenGraph(); };
    L.Conductivity.Fitted = [this] { RedrawOpenGraph(); };
    L.Conductivity.GraphCleared = [this] { RedrawOpenGraph(); };
    // A drift change only redraws the drift page, with the link's current busy state.
    L.Drift.Changed = [this] {
        TabDrift->Refresh(TLinkConversation::Busy(logic_->Dialogue.InstComm));
        RedrawOpenGraph();
    };
    TQrObjComm* link = &L.Dialogue.InstComm;
    // The listener is called for every link; only the dialog's own link, compared by address,
    // causes a Refresh.
    busyListener_ = TLinkConversation::AddListener([this, link](const TQrObjComm& l, bool) {
        if (&l == link)
            Refresh();
    });

    // Temperature page.
    connect(TabTemp->CalcBtn3, &QPushButton::clicked, this, [this] { CalcBtn3Click(); });
    connect(TabTemp->CalcBtn4, &QPushButton::clicked, this, [this] { CalcBtn4Click(); });
    connect(TabTemp->PrintBtn2, &QPushButton::clicked, this, [this] { PrintBtn2Click(); });
    connect(TabTemp->WriteBtn1, &QPushButton::clicked, this, [this] { WriteBtn1Click(); });
    connect(TabTemp->cb4coeff, &QCheckBox::toggled, this, [this](bool on) {
        logic_->Temperature.SetFourCoefficients(on);
        Refresh();
    });
    connect(TabTemp->cbKelvinCelsius, &QCheckBox::toggled, this, [this](bool on) {
        logic_->Temperature.SetOldKelvin(on);
        Refresh();
    });
    connect(TabTemp->cbLSQFIT, &QCheckBox::toggled, this, [this](bool on) {
        logic_->Temperature.SetLsqfit(on);
        Refresh();
    });

    // Conductivity page.
    connect(TabCond->CalcBtn5, &QPushButton::clicked, this, [this] { CalcBtn5Click(); });
    connect(TabCond->CalcBtn2, &QPushButton::clicked, this, [this] { CalcBtn2Click(); });
    connect(TabCond->PrintBtn1, &QPushButton::clicked, this, [this] { PrintBtn1Click(); });
    connect(TabCond->WriteBtn3, &QPushButton::clicked, this, [this] { WriteBtn3Click(); });
    connect(TabCond->dbCond2, &QPushButton::clicked, this, [this] { dbCond2Click(); });
    // activated is emitted only for the user's choices, so a formula set from code is not passed
    // back.
    connect(TabCond->cbFormula, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        logic_->Conductivity.SetFormula(index);
        Refresh();
    });

    // The up-down of each point table.
    const auto rowButtons = [this](QToolButton* more, QToolButton* less, TRawPage& page) {
        connect(more, &QToolButton::clicked, this, [this, &page] {
            page.SetRowCount(page.Table.RowCount() + 1);
            Refresh();
        });
        connect(less, &QToolButton::clicked, this, [this, &page] {
            page.SetRowCount(page.Table.RowCount() - 1);
            Refresh();
        });
    };
    rowButtons(TabTemp->UpDown2More, TabTemp->UpDown2Less, L.Temperature);
    rowButtons(TabCond->UpDown1More, TabCond->UpDown1Less, L.Conductivity);

    // The instrument number is the same on every page.
    for (QLineEdit* e : {TabTemp->EditInst, TabCond->EditInst, EditInstDrift})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { EditInstExit(e); });

    // Entering a coefficient or test-pad field makes its Calc the default button.
    for (QLineEdit* e : {TabTemp->EditA, TabTemp->EditB, TabTemp->EditC, TabTemp->EditD, TabTemp->EditR,
                         TabTemp->EditT, TabCond->EditG4, TabCond->EditH4, TabCond->EditI4, TabCond->EditJ4,
                         TabCond->EditN, TabCond->EditCt})
        e->installEventFilter(this);

    // Drift page.
    connect(TabDrift->rbLow, &QRadioButton::clicked, this, [this] { rgDriftTempClick(false); });
    connect(TabDrift->rbHigh, &QRadioButton::clicked, this, [this] { rgDriftTempClick(true); });
    connect(TabDrift->rbHighRd, &QRadioButton::clicked, this, [this] {
        logic_->Drift.HighReading = true;
        Refresh();
    });
    connect(TabDrift->rbLowRd, &QRadioButton::clicked, this, [this] {
        logic_->Drift.HighReading = false;
        Refresh();
    });
    // The button index is the tag that sbDriftGraphClick stores as the graph kind.
    for (int tag = 0; tag < 4; ++tag)
        connect(TabDrift->sbDriftGraph[static_cast<std::size_t>(tag)], &QPushButton::clicked, this,
                [this, tag] { sbDriftGraphClick(tag); });
    connect(TabDrift->CalcBtn7, &QPushButton::clicked, this, [this] { CalcBtn7Click(); });
    connect(TabDrift->SaveBtnDrift, &QPushButton::clicked, this, [this] { SaveBtnDriftClick(); });
    connect(TabDrift->LoadBtnDrift, &QPushButton::clicked, this, [this] { LoadBtnDriftClick(); });
    connect(TabDrift->Writebtn4, &QPushButton::clicked, this, [this] { Writebtn4Click(); });
    // Calibration records and the day log.
    const auto records = [this](QPushButton* save, QPushButton* load, QPushButton* day, int page) {
        connect(save, &QPushButton::clicked, this, [this, page] { logic_->SaveRecord(page); });
        connect(load, &QPushButton::clicked, this, [this, page] {
            // A loaded record's instrument number goes into the Temperature page's field, and
            // EditInstExit then copies it to the others; this holds for both pages.
            if (logic_->LoadRecord(page)) {
                TabTemp->EditInst->setText(QString::fromStdString(logic_->InstrumentNumber));
                EditInstExit(TabTemp->EditInst);
            }
            Refresh();
        });
        // The day log button does not depend on the page.
        connect(day, &QPushButton::clicked, this, [this] { logic_->DayFile(); });
    };
    records(TabTemp->FileBtn1, TabTemp->btnInstOpenT, TabTemp->FileBtn4, TCalRawLogic::TemperaturePage);
    records(TabCond->FileBtn2, TabCond->btnInstOpen1, TabCond->FileBtn5, TCalRawLogic::ConductivityPage);
    connect(BtnFreeGraph, &QPushButton::clicked, this, [this] { BtnFreeGraphClick(); });

    // The bath read-outs.
    L.Readout.Changed = [this] { Refresh(); };
    // A new instrument number from the read-outs is shown on the Conductivity page and then copied
    // to the other fields.
    L.Readout.InstrumentChanged = [this] {
        TabCond->EditInst->setText(QString::fromStdString(logic_->InstrumentNumber));
        EditInstExit(TabCond->EditInst);
    };
    connect(TabCond->btnReadRef, &QPushButton::clicked, this, [this] { btnReadRefClick(); });
    connect(TabCond->btnReadCal, &QPushButton::clicked, this, [this] { btnReadCalClick(); });
    // Both pages' Stop buttons stop the same read-out.
    connect(TabCond->btnStop1, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(TabCond->sbShowRef, &QToolButton::clicked, this, [this] { sbShowRefClick(); });
    connect(TabCond->sbShowInst, &QToolButton::clicked, this, [this] { sbShowInstClick(); });
    connect(TabCompare->btnCmpRef, &QPushButton::clicked, this, [this] { btnCmpRefClick(); });
    connect(TabCompare->btnCmpCal, &QPushButton::clicked, this, [this] { btnCmpCalClick(); });
    connect(TabCompare->btnStop2, &QPushButton::clicked, this, [this] { btnStopClick(); });

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { PageControl1Change(page); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TCalRawDlg::Refresh()
{
    // Busy is read once, so every page shows the same state.
    const bool busy = TLinkConversation::Busy(logic_->Dialogue.InstComm);
    TabTemp->Refresh(busy);
    TabCond->Refresh(busy);
    TabDrift->Refresh(busy);
    // The test data button shows only after the right-edge double click of this showing.
    TabCond->dbCond2->setVisible(testDataShown_);
    // The read-outs need the download dialog's calibration mode.
    PageControl1->setTabEnabled(2, logic_->Readout.Available());
    // The read-out controls count as busy only when the link is busy and no read-out is running.
    TabCond->RefreshReadout(logic_->Readout, busy && !logic_->Readout.Running);
    TabCompare->Refresh(busy && !logic_->Readout.Running);
}

void TCalRawDlg::selectFocusedEdit()
{
    // A field of a page, not the editor of a grid cell.
    auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // Walks up from the focused field; a field inside a TPointGrid is a cell editor and is left as
    // it is. With no focused field, nothing happens.
    for (QWidget* w = e; w; w = w->parentWidget())
        if (dynamic_cast<TPointGrid*>(w))
            return;
    if (e)
        e->selectAll();
}

// ---- Temperature page -------------------------------------------------------

void TCalRawDlg::CalcBtn3Click()
{
    logic_->Temperature.Calc();
    Refresh();
    selectFocusedEdit();
}

void TCalRawDlg::CalcBtn4Click()
{
    // The test resistance is taken from the field at the time of the click, before the test pad
    // result is computed.
    logic_->Temperature.TestR = TabTemp->EditR->text().toStdString();
    logic_->Temperature.TestPad();
    Refresh();
    selectFocusedEdit();
}

void TCalRawDlg::PrintBtn2Click()
{
    // The printout uses the test resistance in the field, just as the test pad does.
    logic_->Temperature.TestR = TabTemp->EditR->text().toStdString();
    logic_->PrintTemperature();
    Refresh();
    selectFocusedEdit();
}

void TCalRawDlg::WriteBtn1Click()
{
    // The Control key is read at the moment of the click: held down, it asks for the nominal
    // write.
    const bool nominal = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    writeCoefficients(TabTemp->WriteBtn1, [this, nominal] { return logic_->WriteTemperature(nominal); });
}

// ---- Conductivity page ------------------------------------------------------

void TCalRawDlg::CalcBtn5Click()
{
    logic_->Conductivity.Calc();
    Refresh();
    selectFocusedEdit();
}

void TCalRawDlg::CalcBtn2Click()
{
    logic_->Conductivity.TestN = TabCond->EditN->text().toStdString();
    logic_->Conductivity.TestPad();
    Refresh();
    selectFocusedEdit();
}

void TCalRawDlg::PrintBtn1Click()
{
    logic_->Conductivity.TestN = TabCond->EditN->text().toStdString();
    logic_->PrintConductivity();
    Refresh();
    selectFocusedEdit();
}

void TCalRawDlg::WriteBtn3Click()
{
    writeCoefficients(TabCond->WriteBtn3, [this] { return logic_->WriteConductivity(); });
}

void TCalRawDlg::dbCond2Click()
{
    logic_->FillExampleData();
    Refresh();
}

// ---- Drift page -------------------------------------------------------------

void TCalRawDlg::rgDriftTempClick(bool high)
{
    // High gives group +1 and Low gives -1, the sign of the Dir value that the drift page shows.
    logic_->Drift.SetGroup(high ? +1 : -1);
    Refresh();
    RedrawOpenGraph();
}

void TCalRawDlg::sbDriftGraphClick(int tag)
{
    // Stores the kind for the graph buttons (0 to 3), then draws that graph the same way as the
    // Graph button.
    logic_->Drift.GraphKind = tag;
    BtnFreeGraphClick();
}

void TCalRawDlg::CalcBtn7Click()
{
    logic_->Drift.Calc();
    Refresh();
}

void TCalRawDlg::SaveBtnDriftClick()
{
    logic_->SaveDrift();
}

void TCalRawDlg::LoadBtnDriftClick()
{
    // Only a successful load changes the instrument number; the pages are refreshed either way.
    if (logic_->LoadDrift()) {
        EditInstDrift->setText(QString::fromStdString(logic_->InstrumentNumber));
        EditInstExit(EditInstDrift);
    }
    Refresh();
}

void TCalRawDlg::Writebtn4Click()
{
    writeCoefficients(TabDrift->Writebtn4, [this] { return logic_->WriteDrift(); });
}

// ---- the bath read-outs ----------------------------------------------------------

void TCalRawDlg::readout(const std::function<void()>& run)
{
    // Every read-out action is followed by a Refresh of all pages.
    run();
    Refresh();
}

void TCalRawDlg::btnReadRefClick()
{
    readout([this] { logic_->Readout.ReadReference(); });
}

void TCalRawDlg::btnReadCalClick()
{
    readout([this] { logic_->Readout.ReadCalibrated(); });
}

void TCalRawDlg::btnCmpRefClick()
{
    readout([this] { logic_->Readout.CompareReference(); });
}

void TCalRawDlg::btnCmpCalClick()
{
    readout([this] { logic_->Readout.CompareCalibrated(); });
}

void TCalRawDlg::btnStopClick()
{
    logic_->Readout.Stop();
}

void TCalRawDlg::sbShowRefClick()
{
    // When the saved data is shown, the dialog closes as accepted.
    if (logic_->Readout.ShowAutoSave(TCalReadout::RefAutoSave))
        done(QDialog::Accepted);
}

void TCalRawDlg::sbShowInstClick()
{
    if (logic_->Readout.ShowAutoSave(TCalReadout::InstAutoSave))
        done(QDialog::Accepted);
}

// ---- the fit graph ------------------------------------------------------------

void TCalRawDlg::BtnFreeGraphClick()
{
    DrawGraph();
    // A window that is already open is brought to the front.
    if (dlgFreeGraph.Visible()) {
        dlgFreeGraph->raise();
        dlgFreeGraph->activateWindow();
    }
}

void TCalRawDlg::DrawGraph()
{
    // Returns at once when dlgFreeGraph tests false.
    if (!dlgFreeGraph)
        return;
    const TFitGraph g = logic_->FitGraph();
    // When the logic has no graph to show, an open window is hidden.
    if (!g.Shown) {
        dlgFreeGraph->hide();
        return;
    }
    // Series are copied by index: the window needs at least as many series as the graph, and each
    // Y needs as many entries as its X. Points past the end of Labels get an empty label.
    for (std::size_t i = 0; i < g.Series.size(); ++i) {
        TFreeGraphSeries* s = dlgFreeGraph->Series[i];
        const TGraphSeries& from = g.Series[i];
        s->Clear();
        s->SetActive(from.Active);
        s->SetTitle(from.Title);
        for (std::size_t p = 0; p < from.X.size(); ++p)
            s->AddXY(from.X[p], from.Y[p], p < from.Labels.size() ? from.Labels[p] : std::string());
    }
    dlgFreeGraph->SetTitle(g.Title);
    dlgFreeGraph->Redraw();
    // The window is only re-parented and shown when it is hidden; a visible window just redraws.
    if (!dlgFreeGraph->isVisible()) {
        // The graph window belongs to this dialog while it shows its fits:
        // owned by another window it would open behind this modal dialog
        // and take no clicks.
        if (dlgFreeGraph->parentWidget() != this)
            dlgFreeGraph->setParent(this, dlgFreeGraph->windowFlags());
        dlgFreeGraph->show();
    }
}

void TCalRawDlg::RedrawOpenGraph()
{
    // Redraws only a window that is open, so fits and changes never open it.
    if (dlgFreeGraph.Visible())
        DrawGraph();
}

// ---- the dialog ---------------------------------------------------------------

void TCalRawDlg::writeCoefficients(QPushButton* button, const std::function<TWriteOutcome()>& write)
{
    // The button stays disabled during the write; Refresh then sets it again from the link state.
    button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TWriteOutcome outcome;
    try {
        outcome = write();
    } catch (const std::exception& e) {
        // A thrown error becomes the refusal text, so the message below reports it.
        outcome.Refused = std::string("The coefficients could not be written: ") + e.what();
    }
    QApplication::restoreOverrideCursor();
    // Lets pending events run before the pages are refreshed and the message appears.
    QCoreApplication::processEvents();
    Refresh();
    platform::Message m;
    m.text = DescribeOutcome(outcome);
    m.caption = kWriteCaption;
    // A complete write gets the information icon; anything else gets a warning.
    m.icon = outcome.Complete() ? platform::Icon::Information : platform::Icon::Warning;
    platform::prompt().ask(m);
}

void TCalRawDlg::printLines(const std::vector<std::string>& lines)
{
    QPrinter& printer = Printer();
    // Where no printer is installed the printer writes PDF files: as for the
    // other printouts, the print dialog offers one, on the paper chosen for
    // them in Page setup. It is asked for at every printout, so a printout
    // never lands on the file of the one before.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
    if (toFile) {
        printer.setPageSize(MainPrinter().pageLayout().pageSize());
        // With no print dialog hook, or when the dialog is cancelled, nothing is printed.
        if (!PrintDialogHook || !PrintDialogHook(printer, false, nullptr, false))
            return;
    }
    // The terminal's font when the main window has one, otherwise the system's fixed-width font.
    QFont font = Form1 && Form1->PaintBoxTerm ? Form1->PaintBoxTerm->font()
                                              : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    std::string why;
    if (!PrintTextLines(printer, font, lines, &why))
        platform::warn("The calibration printout was not printed. " + why, "Print");
    if (toFile)
        printer.setOutputFileName(QString());
}

void TCalRawDlg::PageControl1Change(int page)
{
    logic_->PageChange(page);
    // The dialog fits the new page: it takes the larger of the minimum size and the layout hint.
    // For example, 508 × 432 with a hint of 560 × 420 gives 560 × 432.
    resize(minimumSize().expandedTo(minimumSizeHint()));
    Refresh();
    RedrawOpenGraph();
}

void TCalRawDlg::EditInstExit(QLineEdit* edit)
{
    // The edited text becomes the logic's instrument number; fields that already show it are not
    // set again.
    const QString text = edit->text();
    logic_->InstrumentNumber = text.toStdString();
    for (QLineEdit* e : {TabTemp->EditInst, TabCond->EditInst, EditInstDrift})
        if (e != edit && e->text() != text)
            e->setText(text);
}

void TCalRawDlg::BitBtn1Click()
{
    // The flag is set before the dialog closes.
    logic_->Dialogue.ClosingFlag = true;
    done(QDialog::Accepted);
}

void TCalRawDlg::showEvent(QShowEvent* e)
{
    // The test data button is hidden again each time the dialog is shown.
    logic_->FormShow();
    testDataShown_ = false;
    Refresh();
    QDialog::showEvent(e);
}

void TCalRawDlg::done(int result)
{
    // The logic is told before the graph window is hidden and the dialog closes.
    logic_->FormClose();
    if (dlgFreeGraph.Visible())
        dlgFreeGraph->hide();
    QDialog::done(result);
}

void TCalRawDlg::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click at the right edge reveals the conductivity fit's
    // figures and the test data button.
    if (e->position().x() >= width() - 20) {
        testDataShown_ = true;
        logic_->Conductivity.RevealResults();
        Refresh();
        return;
    }
    QDialog::mouseDoubleClickEvent(e);
}

bool TCalRawDlg::eventFilter(QObject* watched, QEvent* e)
{
    // The field that takes focus picks the default button: EditR and EditT use the temperature
    // test pad's Calc, EditN and EditCt the conductivity one, the other Temperature fields
    // CalcBtn3, and the remaining fields (G4 to J4) CalcBtn5.
    if (e->type() == QEvent::FocusIn) {
        QPushButton* def = nullptr;
        if (watched == TabTemp->EditR || watched == TabTemp->EditT)
            def = TabTemp->CalcBtn4;
        else if (watched == TabCond->EditN || watched == TabCond->EditCt)
            def = TabCond->CalcBtn2;
        else if (TabTemp->isAncestorOf(qobject_cast<QWidget*>(watched)))
            def = TabTemp->CalcBtn3;
        else
            def = TabCond->CalcBtn5;
        def->setDefault(true);
    }
    // The base filter still runs, so the field gets its focus as usual.
    return QDialog::eventFilter(watched, e);
}

} // namespace kvui
