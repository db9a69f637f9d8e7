// The main window's pages as they are built: the graphs and tables, the
// instrument terminal, the measurement list and the remote read-out. The graph
// page carries the series header; the terminal page its buttons, link lamps
// and GPS position; the remote page its station list.
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/one_line_edits.h"
#include "terminal/ui/reader_names.h"

namespace kvui {

namespace {

// Builds Notebook1 with its five pages in a fixed index order and stores each widget in a TForm1
// member that the command, service and paint code later use, so buildPages must run before any of
// those members is touched. Each builder parents its widgets to its page and names them. The
// button helper also stores a "Tag" property, which mnuImportASCIIClick reads back to tell the
// import buttons apart. The terminal page wires its buttons, scroll bar and input edit to the
// window's handlers, and loads its font on the first switch to index 2. The list and remote pages
// only lay out their widgets.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int32_t tag = 0)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty("Tag", tag);
    b->setAutoDefault(false);
    return b;
}

// The width is fixed in pixels, so the edit keeps its size when the row stretches.
QLineEdit* smallEdit(QWidget* parent, const char* name, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(width);
    return e;
}

// An empty page with a filled background; it keeps a stacked slot so the later pages keep their
// indices.
QWidget* placeholder(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    return w;
}

} // namespace

void TForm1::buildPages()
{
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    // The stack is the window's central widget; pages are switched by index.
    setCentralWidget(Notebook1);
    // This order fixes the indices, and the currentChanged handler in buildTerminalPage relies on
    // the terminal being index 2.
    Notebook1->addWidget(placeholder(Notebook1, "PageBlank"));  // 0
    Notebook1->addWidget(buildGraphPage());                    // 1
    Notebook1->addWidget(buildTerminalPage());                 // 2
    Notebook1->addWidget(buildListPage());                     // 3
    Notebook1->addWidget(buildRemotePage());                   // 4
}

QWidget* TForm1::buildGraphPage()
{
    auto* page = new QWidget(Notebook1);
    page->setObjectName("PageGraph");
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(4, 4, 4, 4);
    // The series header: file, series, instrument, interval, the displayed
    // range and, with GPS positions, where the series was taken.
    Panel1 = new QWidget(page);
    Panel1->setObjectName("Panel1");
    auto* pl = new QVBoxLayout(Panel1);
    pl->setContentsMargins(0, 0, 0, 0);
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName("Panel4");
    static_cast<QFrame*>(Panel4)->setFrameShape(QFrame::StyledPanel);
    auto* hl = new QGridLayout(Panel4);
    hl->setContentsMargins(6, 3, 6, 3);
    hl->setVerticalSpacing(1);
    // Header labels are selectable with the mouse, so their text can be copied.
    auto label = [this](const char* name) {
        auto* l = new QLabel(Panel4);
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    LabelFileName = label("LabelFileName");
    LabelSerNum = label("LabelSerNum");
    LabelRefNum = label("LabelRefNum");
    LabelIntvT = label("LabelIntvT");
    LabelFromTo = label("LabelFromTo");
    LabelStartPos = label("LabelStartPos");
    LabelEndPos = label("LabelEndPos");
    LabelMidPos = label("LabelMidPos");
    LabelMidPos2 = label("LabelMidPos2");
    // Two equal columns; the displayed range in row 4 spans both.
    hl->addWidget(LabelFileName, 0, 0);
    hl->addWidget(LabelSerNum, 0, 1);
    hl->addWidget(LabelRefNum, 1, 0);
    hl->addWidget(LabelIntvT, 1, 1);
    hl->addWidget(LabelStartPos, 2, 0);
    hl->addWidget(LabelMidPos, 2, 1);
    hl->addWidget(LabelEndPos, 3, 0);
    hl->addWidget(LabelMidPos2, 3, 1);
    hl->addWidget(LabelFromTo, 4, 0, 1, 2);
    hl->setColumnStretch(0, 1);
    hl->setColumnStretch(1, 1);
    // The four position labels start hidden.
    for (QLabel* l : {LabelStartPos, LabelEndPos, LabelMidPos, LabelMidPos2})
        l->hide();
    pl->addWidget(Panel4);
    lay->addWidget(Panel1);

    Notebook2 = new QStackedWidget(page);
    Notebook2->setObjectName("Notebook2");
    auto* table = new QWidget(Notebook2);
    table->setObjectName("PageTable");
    auto* tl = new QGridLayout(table);
    tl->setContentsMargins(0, 4, 0, 0);
    tl->setSpacing(0);
    lblTableCast = new QLabel(table);
    lblTableCast->setObjectName("lblTableCast");
    lblTableCast->setContentsMargins(2, 0, 0, 3);
    HeaderControlDyp = new CaptionHeader(table);
    HeaderControlDyp->setObjectName("HeaderControlDyp");
    HeaderControlDyp->setSectionResizeMode(QHeaderView::Fixed);
    HeaderControlDyp->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PaintBoxDyp = new TTablePaintBox(table);
    // Wheel turns on the table go to CMMouseWheel, the same path that the list and the terminal
    // use.
    PaintBoxDyp->onWheel = [this](int delta) { CMMouseWheel(delta); };
    ScrollBarDyp = new QScrollBar(Qt::Vertical, table);
    ScrollBarDyp->setObjectName("ScrollBarDyp");
    // The scroll bar starts disabled, before any series is shown.
    ScrollBarDyp->setEnabled(false);
    // The cast caption and header span both columns above the paint box and its scroll bar; row 2
    // takes the spare height.
    tl->addWidget(lblTableCast, 0, 0, 1, 2);
    tl->addWidget(HeaderControlDyp, 1, 0, 1, 2);
    tl->addWidget(PaintBoxDyp, 2, 0);
    tl->addWidget(ScrollBarDyp, 2, 1);
    tl->setRowStretch(2, 1);
    Notebook2->addWidget(table);                                    // 0 table
    // Unused and live-chart placeholders keep the chart page at index 2.
    Notebook2->addWidget(placeholder(Notebook2, "PageUnused"));   // 1
    auto* charts = new QWidget(Notebook2);
    charts->setObjectName("PageCharts");
    auto* cl = new QVBoxLayout(charts);
    cl->setContentsMargins(0, 0, 0, 0);
    auto chart = [charts](const char* name) {
        auto* c = new TChartQR(charts);
        c->setObjectName(name);
        return c;
    };
    Chart1 = chart("Chart1");
    Chart2 = chart("Chart2");
    // ChartPrint belongs to the chart page but is never added to its layout, and it stays hidden.
    ChartPrint = chart("ChartPrint");
    ChartPrint->hide();
    // Equal stretch factors split the height evenly between the two charts.
    cl->addWidget(Chart1, 1);
    cl->addWidget(Chart2, 1);
    Notebook2->addWidget(charts);                                   // 2 charts
    Notebook2->addWidget(placeholder(Notebook2, "PageLiveChart"));  // 3 live chart
    lay->addWidget(Notebook2, 1);
    return page;
}

QWidget* TForm1::buildTerminalPage()
{
    auto* page = new QWidget(Notebook1);
    page->setObjectName("PageTerminal");
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(4);

    Panel2 = new QWidget(page);
    Panel2->setObjectName("Panel2");
    auto* bl = new QHBoxLayout(Panel2);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(4);
    // Setup, Download and Convert keep tag 0. With tag 0, Convert runs the non-legacy conversion
    // in mnuImportASCIIClick.
    btnCommSetup = button(Panel2, "btnCommSetup", "&Setup");
    btnDownload = button(Panel2, "btnDownload", "&Download");
    btnImportCSV = button(Panel2, "btnImportCSV", "&Convert");
    btnMergeFiles = button(Panel2, "btnMergeFiles", "&Merge", kTagMerge);
    btnInterval = button(Panel2, "btnInterval", "&Interval", kTagInterval);
    btnTimeDate = button(Panel2, "btnTimeDate", "TIME/D&ATE", kTagTimeDate);
    // Tag 1 on the hidden Log button; its clicks take the same download path as Download.
    btnLogReadout = button(Panel2, "btnLogReadout", "&Log", 1);
    btnLogReadout->hide();
    // Checkable tool buttons that show text only.
    auto toggle = [this](const char* name, const QString& caption) {
        auto* b = new QToolButton(Panel2);
        b->setObjectName(name);
        b->setText(caption);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    btnPrintEcho = toggle("btnPrintEcho", "&Print");
    btnSonar = toggle("btnSonar", "S&onar");
    btnPhone = toggle("btnPhone", "D&etect");
    // Detect is built like the others but is made a plain push, not a toggle.
    btnPhone->setCheckable(false);
    btnSave = toggle("btnSave", "Save &text");
    // The order of this list is the left-to-right order of the bar.
    for (QWidget* w : std::initializer_list<QWidget*>{btnCommSetup, btnDownload, btnImportCSV, btnMergeFiles,
                                                      btnInterval, btnTimeDate, btnLogReadout, btnPrintEcho,
                                                      btnSonar, btnPhone, btnSave})
        bl->addWidget(w);
    // Starts hidden; btnCommSetupClick shows it when the auxiliary link is available.
    btnSonar->hide();
    bl->addStretch(1);
    lay->addWidget(Panel2);
    Panel3 = new QWidget(page);
    Panel3->setObjectName("Panel3");
    auto* tl = new QHBoxLayout(Panel3);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    PaintBoxTerm = new TerminalPaintBox(*this, Panel3);
    ScrollBarTerm = new QScrollBar(Qt::Vertical, Panel3);
    ScrollBarTerm->setObjectName("ScrollBarTerm");
    ScrollBarTerm->setEnabled(false);
    memComm = new QPlainTextEdit(Panel3);
    memComm->setObjectName("memComm");
    memComm->setLineWrapMode(QPlainTextEdit::NoWrap);
    memComm->setUndoRedoEnabled(false);
    // The plain-text edit drops its oldest blocks beyond kMemoLines + 1, so its memory stays
    // bounded.
    memComm->setMaximumBlockCount(static_cast<int>(TerminalBuffer::kMemoLines) + 1);
    memComm->setAccessibleName("Terminal");
    // The painted terminal and the plain-text edit share the row with equal stretch;
    // terminalChanged chooses which one to update by core.FastPC.
    tl->addWidget(PaintBoxTerm, 1);
    tl->addWidget(ScrollBarTerm);
    tl->addWidget(memComm, 1);
    lay->addWidget(Panel3, 1);
    // The cursor of the painted terminal: an edit without a frame that takes
    // the keys; it never shows what is typed (the instrument echoes it).
    Edit1 = new QLineEdit(Panel3);
    Edit1->setObjectName("Edit1");
    Edit1->setFrame(false);
    // The transparent background lets the edit blend into the painted lines beneath it.
    Edit1->setStyleSheet("QLineEdit { background: transparent; }");
    KeepLineBreaks(Edit1);  // pasted lines go to the instrument as they are
    // A screen reader says what the edit stands for: it is the terminal's cursor.
    Edit1->setAccessibleName("Terminal");
    // Edit1 is not in the layout: it floats above the paint box, and paintEvent moves it to the
    // end of the last line.
    Edit1->raise();

    // The links' lamps and the spare input edit, under the terminal.
    auto* links = new QWidget(page);
    links->setObjectName("PanelLinks");
    auto* ll = new QHBoxLayout(links);
    ll->setContentsMargins(2, 0, 2, 0);
    ll->setSpacing(6);
    // The two lamps are coloured through setLinkIndicator, link 1 being Shape1; renewLinkLabels
    // replaces the starting label texts.
    Shape1 = new TShape(links);
    Shape1->setObjectName("Shape1");
    lblInstComm = new QLabel("Inst: Com1", links);
    lblInstComm->setObjectName("lblInstComm");
    Shape2 = new TShape(links);
    Shape2->setObjectName("Shape2");
    lblAuxComm = new QLabel("Aux: Disabled", links);
    lblAuxComm->setObjectName("lblAuxComm");
    ll->addWidget(Shape1);
    ll->addWidget(lblInstComm);
    ll->addSpacing(16);
    ll->addWidget(Shape2);
    ll->addWidget(lblAuxComm);
    ll->addStretch(1);
    Edit2 = smallEdit(links, "Edit2", 140);
    Edit2->setPlaceholderText("Keys to the instrument");
    // The screen-reader name is the same text as the placeholder.
    Edit2->setAccessibleName(Edit2->placeholderText());
    KeepLineBreaks(Edit2);
    ll->addWidget(Edit2);
    lay->addWidget(links);

    PanelGPS = new QWidget(page);
    PanelGPS->setObjectName("PanelGPS");
    auto* gl = new QHBoxLayout(PanelGPS);
    gl->setContentsMargins(0, 0, 0, 0);
    auto* latitude = new QLabel("Latitude", PanelGPS);
    gl->addWidget(latitude);
    EditLatDeg = smallEdit(PanelGPS, "EditLatDeg", 40);
    EditLatMin = smallEdit(PanelGPS, "EditLatMin", 70);
    EditLatNS = smallEdit(PanelGPS, "EditLatNS", 24);
    NameCoordinate(latitude, EditLatDeg, EditLatMin, EditLatNS);
    gl->addWidget(EditLatDeg);
    gl->addWidget(EditLatMin);
    gl->addWidget(EditLatNS);
    gl->addSpacing(12);
    auto* longitude = new QLabel("Longitude", PanelGPS);
    gl->addWidget(longitude);
    EditLongDeg = smallEdit(PanelGPS, "EditLongDeg", 40);
    EditLongMin = smallEdit(PanelGPS, "EditLongMin", 70);
    EditLongEW = smallEdit(PanelGPS, "EditLongEW", 24);
    NameCoordinate(longitude, EditLongDeg, EditLongMin, EditLongEW);
    gl->addWidget(EditLongDeg);
    gl->addWidget(EditLongMin);
    gl->addWidget(EditLongEW);
    cbSaveGPS = new QCheckBox("Save GPS", PanelGPS);
    cbSaveGPS->setObjectName("cbSaveGPS");
    gl->addWidget(cbSaveGPS);
    gl->addStretch(1);
    // The GPS row starts hidden; gpsPanelVisible reports whether it is shown.
    PanelGPS->hide();
    lay->addWidget(PanelGPS);

    // The terminal's fixed-pitch font is loaded the first time the page is
    // chosen; until then nothing on it is seen.
    connect(Notebook1, &QStackedWidget::currentChanged, this, [this](int index) {
        // Index 2 is the terminal page in buildPages' order.
        if (index == 2)
            fitTerminalFont();
    });

    // These widgets' events pass through the window's eventFilter first.
    for (QObject* o : std::initializer_list<QObject*>{Edit1, Edit2, memComm, btnCommSetup})
        o->installEventFilter(this);
    // Moving the scroll bar repaints, so the first drawn line follows its value.
    connect(ScrollBarTerm, &QScrollBar::valueChanged, PaintBoxTerm, [this] { PaintBoxTerm->update(); });
    // Any scroll the user makes stops following the tail, so paintEvent no longer jumps to the
    // end.
    connect(ScrollBarTerm, &QScrollBar::sliderPressed, this, [this] { core.FollowTail = false; });
    connect(ScrollBarTerm, &QScrollBar::actionTriggered, this, [this](int) { core.FollowTail = false; });
    // Focus returns to the input once the slider is let go.
    connect(ScrollBarTerm, &QScrollBar::sliderReleased, this, [this] { FocusTerminalInput(); });

    connect(btnCommSetup, &QPushButton::clicked, this, [this] { btnCommSetupClick(btnCommSetup); });
    connect(btnDownload, &QPushButton::clicked, this, [this] { ButtonCommDownloadClick(btnDownload); });
    connect(btnLogReadout, &QPushButton::clicked, this, [this] { ButtonCommDownloadClick(btnLogReadout); });
    // Detect: the set-up command in detect mode (the dialog is not shown).
    connect(btnPhone, &QToolButton::clicked, this, [this] {
        // Without a detectMode hook the button does nothing. With one, the set-up command runs
        // after the mode is set.
        if (!commands.detectMode)
            return;
        commands.detectMode();
        btnCommSetupClick(btnPhone);
    });
    // All four go through mnuImportASCIIClick with themselves as sender; the native hook sees them
    // first, then the Tag picks merge or conversion.
    for (QPushButton* b : {btnImportCSV, btnMergeFiles, btnInterval, btnTimeDate})
        connect(b, &QPushButton::clicked, this, [this, b] { mnuImportASCIIClick(b); });
    connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
    // Text pasted into the input edit goes out through the paste queue.
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        if (!Edit1->text().isEmpty()) {
            // The text is converted from UTF-8 to code page 1252 before it is queued. Clearing the
            // edit fires textChanged again with empty text, which the isEmpty check ignores.
            core.SendQueue += platform::utf8ToCp1252(Edit1->text().toStdString());
            Edit1->clear();
        }
    });
    return page;
}

void TForm1::fitTerminalFont()
{
    // The font is set only once, however often the page is chosen.
    if (terminalFontFitted_)
        return;
    terminalFontFitted_ = true;
    memComm->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The input edit uses the paint box's font so that it lines up with the drawn text. Its width
    // is two "M" advances plus 4 pixels.
    Edit1->setFont(PaintBoxTerm->font());
    Edit1->setFixedWidth(QFontMetrics(PaintBoxTerm->font()).horizontalAdvance("MM") + 4);
}

QWidget* TForm1::buildListPage()
{
    auto* page = new QWidget(Notebook1);
    page->setObjectName("PageList");
    // Rows: info panel, header, paint box with the vertical bar beside it, horizontal bar, then
    // the averages box across both columns; only row 2 stretches.
    auto* lay = new QGridLayout(page);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(0);
    Panel5 = new QWidget(page);
    Panel5->setObjectName("Panel5");
    auto* pl = new QHBoxLayout(Panel5);
    pl->setContentsMargins(2, 2, 2, 2);
    lblShortInstrInfo = new QLabel(Panel5);
    lblShortInstrInfo->setObjectName("lblShortInstrInfo");
    pl->addWidget(lblShortInstrInfo);
    Panel5->hide();
    HeaderList = new CaptionHeader(page);
    HeaderList->setObjectName("HeaderList");
    HeaderList->setSectionResizeMode(QHeaderView::Fixed);
    HeaderList->setDefaultAlignment(Qt::AlignCenter);
    PaintBoxLst = new TListPaintBox(page);
    PaintBoxLst->onWheel = [this](int delta) { CMMouseWheel(delta); };
    PaintBoxAvg = new TAvgPaintBox(page);
    PaintBoxAvg->hide();
    ScrollListVert = new QScrollBar(Qt::Vertical, page);
    ScrollListVert->setObjectName("ScrollListVert");
    // The empty range holds until the list has rows.
    ScrollListVert->setRange(0, 0);
    ScrollListHor = new QScrollBar(Qt::Horizontal, page);
    ScrollListHor->setObjectName("ScrollListHor");
    ScrollListHor->hide();
    lay->addWidget(Panel5, 0, 0, 1, 2);
    lay->addWidget(HeaderList, 1, 0);
    lay->addWidget(PaintBoxLst, 2, 0);
    lay->addWidget(ScrollListVert, 2, 1);
    lay->addWidget(ScrollListHor, 3, 0);
    lay->addWidget(PaintBoxAvg, 4, 0, 1, 2);
    lay->setRowStretch(2, 1);
    return page;
}

QWidget* TForm1::buildRemotePage()
{
    auto* page = new QWidget(Notebook1);
    page->setObjectName("PageRemote");
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QWidget(page);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    btAdd = button(bar, "btAdd", "Add");
    btAdd->setToolTip("Add station");
    btRemove = button(bar, "btRemove", "Remove");
    btRemove->setToolTip("Delete station");
    btEdit = button(bar, "btEdit", "Edit");
    btEdit->setToolTip("Edit station");
    btReadAllNow = button(bar, "btReadAllNow", "Read all");
    btReadAllNow->setToolTip("Read all active stations now");
    btTCPalerts = button(bar, "btTCPalerts", "Alerts");
    // Each status tip repeats the tooltip; btTCPalerts has no tooltip, so its status tip is empty.
    for (QPushButton* b : {btAdd, btRemove, btEdit, btReadAllNow, btTCPalerts}) {
        b->setStatusTip(b->toolTip());
        bl->addWidget(b);
    }
    bl->addStretch(1);
    lay->addWidget(bar);
    lbTcpRead = new HeaderListBox(page);
    lbTcpRead->setObjectName("lbTcpRead");
    // Rows are stored as ';'-separated text; the station lookups split them with this delimiter.
    lbTcpRead->setDelimiter(';');
    // Eight captions with eight widths. The first column, "Tag", has width 0, takes no clicks and
    // is hidden.
    lbTcpRead->setSections({"Tag", "", "Name", "Type", "Active", "Last read", "Result", "Next read"},
                           {0, 10, 200, 50, 50, 110, 80, 110});
    lbTcpRead->setSectionAllowsClick(0, false);
    lbTcpRead->setSectionMinWidth(0, 0);
    lbTcpRead->header()->setSectionHidden(0, true);
    lay->addWidget(lbTcpRead, 1);
    return page;
}

} // namespace kvui
