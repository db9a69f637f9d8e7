/*
 * Builds each page of the conversion wizard in code at fixed positions from the Wizard's state.
 * buildPage swaps in a new page and button strip, then fills the page through buildFieldPage or
 * buildSupportingPage and sets the controls that depend on the current choices through
 * updateFieldControls. Controls are found again by their id through item. readField and
 * readConditions lay the current control values over the wizard's stored input. nextOrConvert and
 * goBack hand that input to the wizard and rebuild the page; an exception is passed to error and
 * leaves the current page in place.
 */
#include "extension/import/ui/conversion_wizard_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLayout>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>
#include <exception>

#include "extension/import/ui/quick_guide_window.h"
#include "extension/import/ui/window_helpers.h"
#include "extension/import/vyt_text.h"

namespace vyt {

namespace {

// Control ids of the wizard.
enum : int {
    // item finds a control by its id anywhere in the dialog, page and strip alike, so each id
    // names one control at a time.
    idNext = 1, idCancel = 2, idBack = 3,
    idIntro = 100, idTitle = 101, idMainList = 102, idNote = 103,
    idMissingTemperature = 110, idMissingSalinity = 111, idAirPressure = 112,
    idKeep = 120, idUseGps = 121, idPosition = 122, idParUnit = 124, idParUnitLabel = 125, idPositionLabel = 126,
    idPaste = 128, idMap = 129, idScale = 131, idCalculatedSalinity = 132, idQuickGuide = 133, idOxygenModel = 134,
    idDensity = 135, idDensityLabel = 136, idOxygenModelLabel = 137, idScaleLabel = 138, idSecondNote = 139,
    idTraversalLabel = 140, idTraversal = 141, idDensityGuide = 143, idComposition = 144, idCompositionLabel = 145,
    idMissingTemperatureLabel = 1100, idMissingSalinityLabel = 1101, idAirPressureLabel = 1102,
};

// The client area: controls run from x 18 to 668 and the buttons end at 600;
// the strip of the buttons starts at 560, below the lowest control of a page.
constexpr int kClientWidth = 686;
// The strip is 616 - 560 = 56 high.
constexpr int kClientHeight = 616;
constexpr int kStripTop = 560;
// The y is inside the strip, not the dialog: 570 - 560 = 10, so a 30-high button spans 10..40 of
// the 56-high strip.
constexpr int kButtonY = 570 - kStripTop;

// The widget from control is cast to QLabel unchecked. Top alignment keeps a wrapped note's first
// line at y even when its box is taller than the text.
QWidget* label(QWidget* parent, const std::u16string& text, int x, int y, int w, int h, int id, bool wrap = false)
{
    auto* l = static_cast<QLabel*>(control(parent, u"STATIC", text, 0, x, y, w, h, id));
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QWidget* button(QWidget* parent, const std::u16string& text, int x, int y, int w, int h, int id, uint32_t style = 0)
{
    // wsTabStop is added to any given style, so the default Next/Convert button stays in the tab
    // order too.
    return control(parent, u"BUTTON", text, style | wsTabStop, x, y, w, h, id);
}

QWidget* numberField(QWidget* parent, const std::string& text, int y, int id)
{
    // Placed at x 470 with width 198, so its right edge meets the common right edge of 668. The
    // stored UTF-8 text is widened for the control.
    auto* e = static_cast<QLineEdit*>(
        control(parent, u"EDIT", wide(text, CodePage::Utf8), wsBorder | wsTabStop, 470, y, 198, 25, id));
    return e;
}

} // namespace

VYTImportChoices::VYTImportChoices(Wizard& wizard, QWidget* owner) : QDialog(owner), wizard_(wizard)
{
    setObjectName(QStringLiteral("VYTImportChoices"));
    setWindowTitle(QStringLiteral("MEVO OV - Convert fields"));
    setModal(true);
    // The page is built before fitScrolledBody, so the window is sized and placed with its first
    // page present.
    buildPage();
    // Beside the owner, but never off the screen: on a screen too small for
    // the whole window the page scrolls above its buttons.
    fitScrolledBody(this, owner, QPoint(30, 20));
}

// Looks a control up by the object name "vyt" plus the id; returns nullptr when the current page
// has no such control.
QWidget* VYTImportChoices::item(int id) const { return findChild<QWidget*>(QStringLiteral("vyt%1").arg(id)); }

int VYTImportChoices::selection(int id) const
{
    auto* c = qobject_cast<QComboBox*>(item(id));
    // Gives 0 both when the combo is absent and when it has no current item, since currentIndex is
    // then -1.
    return c ? std::max(0, c->currentIndex()) : 0;
}

bool VYTImportChoices::checked(int id) const
{
    auto* b = qobject_cast<QAbstractButton*>(item(id));
    // Gives false when the control is absent or is not a button.
    return b && b->isChecked();
}

std::string VYTImportChoices::text(int id) const
{
    auto* e = qobject_cast<QLineEdit*>(item(id));
    // Gives an empty string when the field is absent; the text comes back as UTF-8.
    return e ? e->text().toStdString() : std::string();
}

void VYTImportChoices::buildPage()
{
    // The old page goes once the event that asked for the new one is done
    // (its button may be the one being clicked).
    if (area_)
        area_->takeWidget();
    // Each old widget is detached at once so item's findChild no longer reaches the old controls,
    // which share their ids with the new ones. Deletion waits through deleteLater because the
    // clicked button may belong to the strip being replaced. takeWidget first keeps the scroll
    // area from deleting the old page itself.
    for (QWidget* old : {page_, strip_})
        if (old) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    // The page is 686 by 560 and the strip takes the remaining 56 of the 616-high client area.
    page_ = new QWidget(this);
    page_->resize(kClientWidth, kStripTop);
    strip_ = new ButtonStrip(this, kClientWidth, kClientHeight - kStripTop);
    QWidget* const p = page_;
    QWidget* const s = strip_;

    label(p,
          u"Choose the method, units and original columns to retain. Quick guide explains each method.", 18, 14, 650,
          32, idIntro, true);
    // Decides the builder below, the Next/Convert caption and how focus is chosen.
    const bool supporting = wizard_.onSupportingPage();
    auto* guide = button(s, u"Quick guide", 18, kButtonY, 136, 30, idQuickGuide);
    connect(static_cast<QPushButton*>(guide), &QPushButton::clicked, this,
            [this] { guideShow(this, guideTopic(wizard_)); });
    // The map button appears only on the supporting page, and only when the wizard needs a
    // position.
    if (supporting && needsPosition(wizard_)) {
        auto* map = button(s, u"Google Maps", 170, kButtonY, 130, 30, idMap);
        connect(static_cast<QPushButton*>(map), &QPushButton::clicked, this, [this] {
            if (!QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.google.com/maps"))))
                error(this, "Could not open Google Maps");
        });
    }
    auto* back = button(s, u"< Back", 356, kButtonY, 92, 30, idBack);
    // goBack also returns early on page 0, so a Back press there changes nothing even when the
    // button is enabled.
    back->setEnabled(wizard_.page > 0);
    connect(static_cast<QPushButton*>(back), &QPushButton::clicked, this, [this] { goBack(); });
    auto* cancel = button(s, u"Cancel", 466, kButtonY, 92, 30, idCancel);
    connect(static_cast<QPushButton*>(cancel), &QPushButton::clicked, this, [this] { reject(); });
    // On the supporting page this button converts and closes the dialog instead of moving on.
    auto* next = button(s, supporting ? u"Convert" : u"Next >", 576, kButtonY, 92, 30, idNext, bsDefPushButton);
    connect(static_cast<QPushButton*>(next), &QPushButton::clicked, this, [this] { nextOrConvert(); });

    if (supporting)
        buildSupportingPage();
    else
        buildFieldPage();
    // Runs after the builders so the visibility and enabled state match the choices just restored
    // into the controls.
    updateFieldControls();
    // The first build creates the scroll area. Later builds reuse it: the new strip is added to
    // the dialog's layout, and the tab order is set again over the new controls.
    if (!area_) {
        area_ = scrolledBody(this, page_, strip_);
    } else {
        area_->setWidget(page_);
        layout()->addWidget(strip_);
        orderTabs(page_, strip_);
    }
    page_->show();
    strip_->show();

    // The field page always creates the main list, so focus is set there. The supporting page
    // tries its number fields in order and falls back to the Next/Convert button, so focus is
    // never null.
    QWidget* focus = nullptr;
    if (!supporting) {
        focus = item(idMainList);
    } else {
        for (int id : {idMissingTemperature, idMissingSalinity, idAirPressure})
            if ((focus = item(id)) != nullptr)
                break;
        if (!focus)
            focus = next;
    }
    focus->setFocus();
}

void VYTImportChoices::scaleCombo(int y, int selection)
{
    QWidget* const p = page_;
    // The list sits 24 below its caption, so a caller gives only the caption's y. The selection is
    // an index 0..2 into the three scale entries.
    QWidget* caption = label(p, u"Temperature scale of the input values:", 18, y, 650, 22, idScaleLabel);
    QWidget* list = modelCombo(p, idScale, y + 24,
               {u"As recorded - original VYT convention (scale unspecified)",
                u"ITS-90 - modern measured Celsius (convert to T68 for legacy equations)",
                u"IPTS-68 - older measured Celsius (convert to T90 for modern equations)"},
               selection);
    labelFor(caption, list);
}

void VYTImportChoices::buildFieldPage()
{
    QWidget* const p = page_;
    // Field pages differ only by the field string; every one has the title, main list and note,
    // and all but the water page have the keep box.
    const std::string field = wizard_.field();
    const FieldInput in = fieldInput(wizard_);
    QWidget* title = label(p, pageTitle(wizard_), 18, 52, 650, 26, idTitle);
    auto* main = static_cast<QComboBox*>(modelCombo(p, idMainList, 83, mainOptions(field), in.main));
    labelFor(title, main);
    // A change of method can enable or hide the calculated-salinity, traversal, PAR unit and
    // oxygen-model controls.
    connect(main, &QComboBox::currentIndexChanged, this, [this] { updateFieldControls(); });
    label(p, pageNote(field), 18, 122, 650, 59, idNote, true);
    if (field != kWaterPage)
        checkBox(p, u"Keep original " + wide(field, CodePage::Utf8) + u" values", 183, idKeep, in.keep);

    // The water page stacks density (190/215), scale (265), a note (345) and the density guide
    // button (432) above the 560 strip top.
    if (field == kWaterPage) {
        QWidget* densityLabel = label(p, u"Density output:", 18, 190, 650, 22, idDensityLabel);
        QWidget* density = modelCombo(p, idDensity, 215,
                   {u"EOS-80 in-situ density anomaly (original VYT)", u"EOS-80 Sigma T (at zero sea pressure)",
                    u"Older KV500W S/T density anomaly",
                    u"TEOS-10 exact density and potential density anomaly sigma0"},
                   in.density);
        labelFor(densityLabel, density);
        scaleCombo(265, in.scale);
        label(p,
              u"The density output choice does not change the selected depth equation. Fixed-position and VYT-style "
              u"profile depth always use EOS-80 in-situ density. TEOS-10 profile depth uses TEOS-10 density.",
              18, 345, 650, 66, idSecondNote, true);
        auto* guide = button(p, u"Density guide", 18, 432, 140, 28, idDensityGuide);
        connect(static_cast<QPushButton*>(guide), &QPushButton::clicked, this,
                [this] { guideShow(this, kDensityGuideTopic); });
    } else if (field == "C") {
        checkBox(p, u"Use this calculated salinity for the other conversions (instead of existing S)", 215,
                 idCalculatedSalinity, in.useCalculatedSalinity);
    } else if (field == "T") {
        scaleCombo(215, in.scale);
    } else if (field == "P") {
        QWidget* traversalLabel = label(p, u"Profile traversal (one cast per file):", 18, 215, 650, 22, idTraversalLabel);
        labelFor(traversalLabel,
              modelCombo(p, idTraversal, 242,
                         {u"Forward / downcast - first to last measurement",
                          u"Reverse / upcast - last to first measurement"},
                         in.traversal));
    } else if (field == "OX" || field == "OxR") {
        QWidget* modelLabel = label(p, u"Oxygen solubility model:", 18, 215, 650, 22, idOxygenModelLabel);
        labelFor(modelLabel, modelCombo(p, idOxygenModel, 242,
                                     {u"Original VYT - temperature, salinity and atmospheric pressure",
                                      u"GSW Garcia-Gordon - equilibrium at 1 standard atmosphere"},
                                     in.oxygenModel));
        label(p,
              u"GSW uses potential temperature and reports a mass-based solubility; in-situ TEOS-10 density converts "
              u"it to per-litre units. File air pressure is not applied to the 1-atmosphere model. See the guide "
              u"before comparing the two.",
              18, 292, 650, 72, idSecondNote, true);
    } else if (field == "Par") {
        QWidget* unitLabel = label(p, u"Source area unit:", 18, 215, 650, 22, idParUnitLabel);
        // Index 0 is the "Select source unit..." entry, so it stands for no unit chosen yet.
        labelFor(unitLabel, modelCombo(p, idParUnit, 242,
                                    {u"Select source unit...", u"uEinstein/(m2*s) - multiply by 1",
                                     u"uEinstein/(cm2*s) - multiply by 10000"},
                                    in.parUnit));
    }
}

void VYTImportChoices::buildSupportingPage()
{
    QWidget* const p = page_;
    // SupportingPage decides which rows appear and gives each row's y, so the rows close up when
    // some are left out.
    const SupportingPage page = supportingPage(wizard_);
    const ConditionInput in = conditionInput(wizard_);
    label(p, pageTitle(wizard_), 18, 52, 650, 26, idTitle);
    if (page.missingTemperature) {
        labelFor(label(p, u"Missing temperature (Celsius):", 18, page.missingTemperatureY + 3, 400, 23,
                    idMissingTemperatureLabel),
              numberField(p, in.missingTemperature, page.missingTemperatureY, idMissingTemperature));
    }
    if (page.missingSalinity) {
        labelFor(label(p, u"Missing Practical Salinity (SP):", 18, page.missingSalinityY + 3, 400, 23,
                    idMissingSalinityLabel),
              numberField(p, in.missingSalinity, page.missingSalinityY, idMissingSalinity));
    }
    if (page.airPressure) {
        labelFor(label(p, u"Atmospheric pressure (hPa / mbar):", 18, page.airPressureY + 3, 400, 23, idAirPressureLabel),
              numberField(p, in.airPressure, page.airPressureY, idAirPressure));
    }
    // The scale list is always built here, which is why readConditions reads it without checking
    // that it exists.
    scaleCombo(page.scaleY, in.scale);
    if (page.composition) {
        labelFor(label(p, u"Absolute Salinity composition assumption:", 18, page.compositionLabelY, 650, 22,
                    idCompositionLabel),
              modelCombo(p, idComposition, page.compositionListY,
                         {u"Reference Composition (SA=SR; no geographic atlas anomaly)",
                          u"Geographic GSW atlas - requires the actual GPS position"},
                         in.composition));
    }
    if (page.position) {
        auto* gps = static_cast<QCheckBox*>(checkBox(
            p, u"Use supplied GPS position (otherwise default latitude 45.508368287 degrees)", page.positionY,
            idUseGps, in.useGps));
        // Toggling the box shows or hides the position label, field and Paste button.
        connect(gps, &QCheckBox::clicked, this, [this] { updateFieldControls(); });
        labelFor(label(p, u"Latitude, longitude in decimal degrees (north/east positive):", 18, page.positionY + 30,
                    650, 22, idPositionLabel),
              control(p, u"EDIT", wide(in.position, CodePage::Utf8), wsBorder | wsTabStop, 18, page.positionY + 54,
                      535, 25, idPosition));
        auto* paste = button(p, u"Paste", 566, page.positionY + 54, 102, 25, idPaste);
        connect(static_cast<QPushButton*>(paste), &QPushButton::clicked, this, [this] {
            if (auto* e = qobject_cast<QLineEdit*>(item(idPosition))) {
                // Selecting all first makes the clipboard text replace the whole field rather than
                // insert at the cursor.
                e->selectAll();
                e->paste();
            }
        });
    }
    std::u16string summary = page.summary;
    // Each CRLF becomes a bare LF, e.g. "a\r\nb" becomes "a\nb", so the label breaks lines once
    // per pair.
    for (std::size_t at; (at = summary.find(u"\r\n")) != std::u16string::npos;)
        summary.replace(at, 2, u"\n");
    label(p, summary, 18, page.summaryY, 650, 62, idNote, true);
}

void VYTImportChoices::updateFieldControls()
{
    if (wizard_.onSupportingPage()) {
        // The position controls stay in place while hidden, so readConditions still reads the
        // position text when the box is unchecked.
        const bool gps = checked(idUseGps);
        for (int id : {idPosition, idPaste, idPositionLabel})
            if (QWidget* w = item(id))
                w->setVisible(gps);
        return;
    }
    // fieldControls derives each control's state from the field and the main choice; a control
    // absent from this page is skipped.
    const FieldControls k = fieldControls(wizard_.field(), selection(idMainList));
    if (QWidget* w = item(idCalculatedSalinity))
        w->setEnabled(k.calculatedSalinityEnabled);
    for (int id : {idTraversal, idTraversalLabel})
        if (QWidget* w = item(id))
            w->setVisible(k.traversalShown);
    for (int id : {idParUnit, idParUnitLabel})
        if (QWidget* w = item(id))
            w->setVisible(k.parUnitShown);
    if (QWidget* w = item(idOxygenModel))
        w->setEnabled(k.oxygenModelEnabled);
}

FieldInput VYTImportChoices::readField() const
{
    // Starts from the wizard's stored input, so values for controls that this page lacks stay as
    // they were.
    FieldInput in = fieldInput(wizard_);
    in.main = selection(idMainList);
    if (item(idKeep))
        in.keep = checked(idKeep);
    if (item(idScale))
        in.scale = selection(idScale);
    if (item(idDensity))
        in.density = selection(idDensity);
    if (item(idTraversal))
        in.traversal = selection(idTraversal);
    if (item(idOxygenModel))
        in.oxygenModel = selection(idOxygenModel);
    if (item(idParUnit))
        in.parUnit = selection(idParUnit);
    if (item(idCalculatedSalinity))
        in.useCalculatedSalinity = checked(idCalculatedSalinity);
    return in;
}

ConditionInput VYTImportChoices::readConditions() const
{
    ConditionInput in = conditionInput(wizard_);
    in.scale = selection(idScale);
    if (item(idComposition))
        in.composition = selection(idComposition);
    if (item(idUseGps)) {
        // The position text is read only when the GPS box exists, and even when the box is
        // unchecked.
        in.useGps = checked(idUseGps);
        in.position = text(idPosition);
    }
    if (item(idMissingTemperature))
        in.missingTemperature = text(idMissingTemperature);
    if (item(idMissingSalinity))
        in.missingSalinity = text(idMissingSalinity);
    if (item(idAirPressure))
        in.airPressure = text(idAirPressure);
    return in;
}

void VYTImportChoices::nextOrConvert()
{
    try {
        if (wizard_.onSupportingPage()) {
            // accept is reached only if convert returns. A thrown error keeps the dialog open on
            // this page with the entered values.
            convert(wizard_, readConditions());
            accept();
            return;
        }
        // The page is rebuilt only after next succeeds, so an error leaves the current controls
        // untouched.
        next(wizard_, readField());
        buildPage();
    } catch (const std::exception& e) {
        error(this, e.what());
    }
}

void VYTImportChoices::goBack()
{
    try {
        if (wizard_.page == 0)
            return;
        // The current page's values are handed to back, so they are kept when the wizard returns
        // here later.
        if (wizard_.onSupportingPage())
            back(wizard_, readConditions());
        else
            back(wizard_, readField());
        buildPage();
    } catch (const std::exception& e) {
        error(this, e.what());
    }
}

void VYTImportChoices::reject()
{
    // The wizard is told before the dialog closes; this covers Cancel, Escape and the close box
    // alike.
    cancel(wizard_);
    QDialog::reject();
}

} // namespace vyt
