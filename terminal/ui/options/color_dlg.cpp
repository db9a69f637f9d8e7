/*
 * Edits the thirteen graph colours and puts them to use. GraphColorsCommand loads the settings'
 * colours into the dialog's Colors and runs the dialog modally. On accept it copies them back,
 * applies them to the main window's charts and legend panel and to an open multigraph, and writes
 * each one to the settings store. Inside the dialog, Colors is the only state: PickColor and
 * DefaultClick change it, and ShowSamples repaints the sample buttons from it. Stored colours are
 * packed integers, or the button-face system colour, and settingsColour turns them into a QColor,
 * given a fallback colour.
 */
#include "terminal/ui/options/color_dlg.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "terminal/data/sensor_mask.h"
#include "terminal/data/settings_keys.h"
#include "terminal/ui/dialog_buttons.h"
#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/graphs/main_graph.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

FormVar<TdlgColor> dlgColor;

namespace {

// An invalid colour from getColor means the picker was cancelled, and c is left unchanged.
bool pickWithDialog(QColor& c)
{
    const QColor chosen = QColorDialog::getColor(c, nullptr, "Color");
    if (!chosen.isValid())
        return false;
    c = chosen;
    return true;
}

// Red goes in the low byte, green in the next and blue in the third, and alpha is dropped:
// QColor(255,128,0) becomes 0x000080FF.
uint32_t toStored(const QColor& c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

// GraphColorsCommand writes each colour under the indexed settings entry, so both counts must
// agree.
static_assert(GraphColorCount == settings::ColorsGraph.Count);

} // namespace

// PickColor does nothing while this hook is empty.
std::function<bool(QColor&)> ColorPickHook = pickWithDialog;

// Returns the colours of a default-constructed MainSettings, so the defaults are whatever that
// type starts with.
std::array<uint32_t, GraphColorCount> DefaultGraphColors()
{
    return MainSettings().GraphColors;
}

TdlgColor::TdlgColor(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgColor");
    setWindowTitle("Set graphics parameters");
}

void TdlgColor::BuildContents()
{
    auto* lay = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The order is the index order of Colors and the settings: ApplyGraphColors reads 0 as the
    // legend, 1 as the graph background and 2 as the line. Caption 11 is rewritten with the oxygen
    // unit each time the dialog is shown.
    static const char* const captions[GraphColorCount] = {
        "Legend background color:",     "Graph background color:",       "Graph line color:",
        "Multigraph pressure color:",   "Multigraph salinity color:",    "Multigraph conductivity color:",
        "Multigraph temperature color:", "Multigraph oxygen color:",     "Multigraph sound velocity color:",
        "Multigraph optional 1 color:", "Multigraph optional 2 color:", "Multigraph oxygen color:",
        "Multigraph sigma-T / density color:"};
    // Each row has a caption, a flat sample button and a "..." button, and both buttons open the
    // picker for the same row.
    for (int i = 0; i < GraphColorCount; ++i) {
        Caption[i] = new QLabel(captions[i], this);
        Sample[i] = new QPushButton(this);
        Sample[i]->setObjectName(QString("Sample%1").arg(i));
        Sample[i]->setFixedSize(40, 18);
        Sample[i]->setFlat(true);
        Sample[i]->setAutoFillBackground(true);
        Button[i] = new QPushButton("...", this);
        Button[i]->setObjectName(QString("btnColor%1").arg(i));
        Button[i]->setFixedWidth(30);
        // The sample has no text of its own: its row's label names it, and
        // the button that picks the same colour.
        LabelFor(Caption[i], Sample[i]);
        NameLike(Button[i], Caption[i]->text());
        connect(Sample[i], &QPushButton::clicked, this, [this, i] { PickColor(i); });
        connect(Button[i], &QPushButton::clicked, this, [this, i] { PickColor(i); });
        grid->addWidget(Caption[i], i, 0);
        grid->addWidget(Sample[i], i, 1);
        grid->addWidget(Button[i], i, 2);
    }
    lay->addLayout(grid);
    auto* def = new QPushButton("&Default", this);
    def->setObjectName("btnDefault");
    connect(def, &QPushButton::clicked, this, [this] { DefaultClick(); });
    lay->addWidget(def, 0, Qt::AlignLeft);
    // OK confirms the samples; the colour command takes them from there.
    const OkCancelButtons b = AddOkCancel(*this, *lay);
    // Colors keeps its edits even when the dialog is cancelled. This is harmless because
    // GraphColorsCommand reloads it before each run and reads it back only on Accepted.
    connect(b.ok, &QPushButton::clicked, this, &QDialog::accept);
}

// FormShow runs before the base handler, so the captions and samples are current at the first
// paint.
void TdlgColor::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TdlgColor::FormShow()
{
    // The oxygen row's caption takes the current unit from OxParam, and its "..." button is
    // renamed to match.
    Caption[11]->setText(QString::fromStdString("Multigraph oxygen " + OxParam.UnitText + " color:"));
    NameLike(Button[11], Caption[11]->text());
    ShowSamples();
}

void TdlgColor::ShowSamples()
{
    // The button face is the fallback given to settingsColour, for stored values that stand for
    // the button-face system colour.
    const QColor face = palette().color(QPalette::Button);
    for (int i = 0; i < GraphColorCount; ++i) {
        const QColor c = settingsColour(Colors[i], face);
        Sample[i]->setStyleSheet(QString("background:%1; border:1px solid black").arg(c.name()));
        // The sample keeps the resolved QColor as a property, beside the style sheet that paints
        // it.
        Sample[i]->setProperty("colour", c);
    }
}

void TdlgColor::PickColor(int Row)
{
    // Rows outside 0–12, or a missing picker, change nothing.
    if (Row < 0 || Row >= GraphColorCount || !ColorPickHook)
        return;
    const QColor face = palette().color(QPalette::Button);
    // The picker opens preset with the row's current colour. If the picker is cancelled, Colors is
    // left as it was.
    QColor c = settingsColour(Colors[Row], face);
    if (!ColorPickHook(c))
        return;
    // A legend picked in the button face follows the desktop's scheme.
    Colors[Row] = (Row == 0 && c == face) ? clBtnFace : toStored(c);
    ShowSamples();
}

void TdlgColor::DefaultClick()
{
    // All thirteen are reset in the dialog only; the settings change only if OK follows.
    Colors = DefaultGraphColors();
    ShowSamples();
}

// Missing charts are skipped. Each present chart gets colour 1 as its background and colour 2 on
// series 0, with red as the fallback, and is then repainted.
void ApplyGraphColors(TForm1& f)
{
    const MainSettings& s = f.core.Settings;
    const QColor face = f.palette().color(QPalette::Button);
    for (TChartQR* c : {f.Chart1, f.Chart2, f.ChartPrint}) {
        if (!c)
            continue;
        c->setBackground(settingsColour(s.GraphColors[1], face));
        c->Series(0)->SetColor(settingsColour(s.GraphColors[2], Qt::red));
        c->Repaint();
    }
    // Auto-fill is needed so that the Window colour is painted. The legend colour (index 0) is
    // used only when Notebook2 is on a page other than its first; otherwise the panel shows the
    // button face.
    if (f.Panel1) {
        f.Panel1->setAutoFillBackground(true);
        QPalette pal = f.Panel1->palette();
        pal.setColor(QPalette::Window,
                     f.Notebook2 && f.Notebook2->currentIndex() != 0 ? settingsColour(s.GraphColors[0], face) : face);
        f.Panel1->setPalette(pal);
    }
}

void GraphColorsCommand(TForm1& f)
{
    if (!dlgColor)
        return;
    for (int i = 0; i < GraphColorCount; ++i)
        dlgColor->Colors[i] = f.core.Settings.GraphColors[i];
    // Cancelling leaves the settings, the views and the store untouched.
    if (dlgColor->exec() != QDialog::Accepted)
        return;
    for (int i = 0; i < GraphColorCount; ++i)
        f.core.Settings.GraphColors[i] = dlgColor->Colors[i];
    ApplyGraphColors(f);
    if (MultigraphInstance)
        ApplyMultigraphColors(f, *MultigraphInstance);
    // The colours are stored only when a settings store exists, each written as an int32_t under
    // the entry's index i.
    if (platform::RegistryIniFile* st = f.core.SettingsStore.get())
        for (int i = 0; i < GraphColorCount; ++i)
            Write(*st, settings::ColorsGraph, static_cast<int32_t>(f.core.Settings.GraphColors[i]), i);
}

} // namespace kvui
