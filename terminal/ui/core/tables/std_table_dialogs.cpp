#include "terminal/ui/core/tables/std_table_dialogs.h"

#include <algorithm>

#include "platform/prompt.h"
#include "terminal/data/helpers.h"
#include "terminal/export/list_export.h"
#include "terminal/ui/core/changed_edits.h"

using namespace kvdata;

namespace kvui {

namespace {

// A standard temperature as the table, its printout and the stored list
// write it: two decimals of the exact value (a tie such as 20.125 goes to the
// even neighbour, 20.12), with the computer's decimal separator.
std::string tempText(double v) { return LocalizeDecimalSeparator(FormatFixed(v, 2)); }

bool validRow(int Row, std::size_t count) { return Row >= 0 && static_cast<std::size_t>(Row) < count; }

} // namespace

// ---- standard depths ----

void TDypDialogLogic::FormShow()
{
    for (std::size_t n = 0; n < Cells.size(); ++n)
        Cells[n] = std::to_string(StdDepths[n]);
}

std::string TDypDialogLogic::CellEdited(int Row, const std::string& Text)
{
    if (!validRow(Row, Cells.size()))
        return Text;
    const std::size_t n = static_cast<std::size_t>(Row);
    Cells[n] = std::to_string(StdDepthCellValue(Text, StdDepths[n]));
    return Cells[n];
}

void TDypDialogLogic::Ok()
{
    std::array<int32_t, StdDepthCount> values{};
    for (std::size_t n = 0; n < values.size(); ++n)
        values[n] = StdDepthCellValue(Cells[n], StdDepths[n]);
    SaveStdDepths(values);
}

// ---- standard temperatures ----

void TStdTempDialogLogic::FormShow()
{
    for (std::size_t n = 0; n < Cells.size(); ++n)
        Cells[n] = tempText(StdTemps[n]);
    shown_ = Cells;
}

std::string TStdTempDialogLogic::CellEdited(int Row, const std::string& Text)
{
    if (!validRow(Row, Cells.size()))
        return Text;
    const std::size_t n = static_cast<std::size_t>(Row);
    Cells[n] = tempText(StdTempCellValue(Text, StdTemps[n]));
    return Cells[n];
}

void TStdTempDialogLogic::Ok()
{
    std::array<double, StdTempCount> values{};
    for (std::size_t n = 0; n < values.size(); ++n) {
        const double stored = StdTemps[n];
        values[n] = ChangedValue(Cells[n], shown_[n], [stored](const std::string& text) {
                        return StdTempCellValue(text, stored);
                    }).value_or(stored);
    }
    SaveStdTemps(values);
}

// ---- depth sections ----

namespace {

bool fieldNumber(const std::string& text, double& v)
{
    return TryStrToFloat(LocalizeDecimalSeparator(text), v);
}

std::string depthText(double v) { return ListNumberText(v, 0); }
std::string incrementText(double v) { return ListNumberText(v, 1); }

} // namespace

void TConfigSectionsLogic::FormShow()
{
    Texts[fIntv1] = incrementText(DepthSections[0].Intv);
    Texts[fMin2] = depthText(DepthSections[1].Min);
    Texts[fIntv2] = incrementText(DepthSections[1].Intv);
    Texts[fMin3] = depthText(DepthSections[2].Min);
    Texts[fIntv3] = incrementText(DepthSections[2].Intv);
    Active2 = DepthSections[1].Active;
    Active3 = DepthSections[2].Active && Active2;
    shown_ = Texts;
}

bool TConfigSectionsLogic::Leave(TField Field)
{
    double v = 0;
    if (!fieldNumber(Texts[Field], v)) {
        platform::showError("Invalid data.");
        return false;
    }
    v = std::max(v, 0.1);
    if (IsDepthField(Field)) {
        v = std::max(v, 1.0);
        Texts[Field] = depthText(v);
    } else {
        Texts[Field] = incrementText(v);
    }
    return true;
}

void TConfigSectionsLogic::SetActive2(bool On)
{
    Active2 = On;
    if (!On)
        Active3 = false;
}

void TConfigSectionsLogic::SetActive3(bool On)
{
    Active3 = On;
    if (On)
        Active2 = true;
}

bool TConfigSectionsLogic::Ok(TField* Failed)
{
    // A field left as it was shown keeps the stored value, with the decimals
    // its text leaves out.
    std::array<double, FieldCount> v = {DepthSections[0].Intv, DepthSections[1].Min, DepthSections[1].Intv,
                                        DepthSections[2].Min, DepthSections[2].Intv};
    for (int f = fIntv1; f < FieldCount; ++f) {
        const auto field = static_cast<TField>(f);
        const auto typed = ChangedValue(Texts[field], shown_[field], [](const std::string& text) {
            double x = 0;
            return fieldNumber(text, x) ? std::optional<double>(x) : std::nullopt;
        });
        if (!typed)
            continue;
        if (!*typed) {
            platform::showError(IsDepthField(field) ? "Invalid data in depth field."
                                                    : "Invalid data in increment field.");
            if (Failed)
                *Failed = field;
            return false;
        }
        // The limits of leaving a field hold also for one typed into just
        // before OK: a zero increment would never reach the next depth.
        v[field] = std::max(**typed, IsDepthField(field) ? 1.0 : 0.1);
    }
    std::array<TDepthSection, 3> s = DepthSections;
    s[0].Intv = v[fIntv1];
    s[1].Min = v[fMin2];
    s[1].Intv = v[fIntv2];
    s[2].Min = v[fMin3];
    s[2].Intv = v[fIntv3];
    s[1].Active = Active2;
    s[2].Active = Active3;
    SaveDepthSections(s);
    return true;
}

// ---- multiple passes ----

void TMultiPassSetupLogic::Fill()
{
    Display = ShowDypSectSnitt;
    MaxDepth = std::to_string(StdDypAvgMax);
    AveragingTime = std::to_string(StdDypAvgTime);
}

void TMultiPassSetupLogic::Ok()
{
    ShowDypSectSnitt = Display;
    if (!Display)
        return;
    StdDypAvgMax = StdDepthCellValue(MaxDepth, 0);
    StdDypAvgTime = std::max(1, StdDepthCellValue(AveragingTime, 1));
}

} // namespace kvui
