/*
 * Builds the words of the alert messages, which the alert rules join with CRLF into a title and a
 * body. A value line starts with "Alarm: " when its limit is broken, or with "Info: " when SendAll
 * asks for it, and is empty otherwise. Numbers go through AlertNumber; a missing value prints as
 * "No data". The summary counts "Alarm" in the lines already built to choose between the one-value
 * and the several-values wording.
 */
#include "terminal/comm/remote/alerts/alert_text.h"

#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"

using namespace kvdata;

namespace kvcomm {

namespace remote {

namespace {

// Ends every value line, so the lines can be joined directly before the summary.
const char kCrLf[] = "\r\n";

} // namespace

std::string WarningTitle(const std::string& Station)
{
    return Station + ": " + "First warning.";
}

std::string AlarmTitle(const std::string& Station)
{
    return Station + ": Alarm!";
}

std::string SummaryLine(TSummary Kind, const std::string& Lines, int Minutes)
{
    // For example, one "Alarm:" line and two "Info:" lines count 1, giving the one-value form; two
    // "Alarm:" lines give the several-values form.
    const bool one = CountSubStr("Alarm", Lines, true) <= 1;
    const std::string m = std::to_string(Minutes);
    switch (Kind) {
    case TSummary::Exceeding:
        return one ? "One of the measurement values have been exceeding the limit for " + m + " minutes."
                   : "Several measurement values have been exceeding the limits for " + m + " minutes.";
    case TSummary::Outside:
        return one ? "One of the measurement values have been outside the limit for " + m + " minutes."
                   : "Several measurement values have been outside the limits for " + m + " minutes.";
    case TSummary::OutsideNow:
        return one ? "One of the measurement values are outside the limit."
                   : "Several measurement values are outside the limits.";
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

bool AlertValuePresent(double Value)
{
    // Any value of 1e99 or more, such as 1e100, counts as absent, like a missing one.
    return !IsMissing(Value) && Value < 1e99;
}

std::string AlertNumber(double Value, int Decimals)
{
    return LocalizeDecimalSeparator(FormatFixed(Value, Decimals));
}

std::string FormatRelativeLine(const TParamDescriptor& D, double Value, double Ref, double MaxDiff, bool SendAll)
{
    const bool present = AlertValuePresent(Value) && AlertValuePresent(Ref);
    // The difference is signed, so a value below the reference never breaks the rule: with value
    // 5, reference 3 and MaxDiff 1.5, the gap of 2 gives "Alarm".
    const bool broken = present && Value - Ref > MaxDiff;
    if (!broken && !SendAll)
        return {};
    const auto num = [&](double v) {
        return AlertValuePresent(v) ? AlertNumber(v, D.Decimals) + " " + D.UnitText : std::string("No data");
    };
    return std::string(broken ? "Alarm: " : "Info: ") + "Ref " + D.ShortName + ": " + num(Ref) + ". " + "Value" +
           ": " + num(Value) + ". " + kCrLf;
}

std::string FormatAbsoluteLines(const TParamDescriptor& D, bool CheckMin, bool CheckMax, double Hi, double Lo,
                                double MaxLimit, double MinLimit, bool SendAll)
{
    std::string out;
    const int dec = D.Decimals;
    if (CheckMin) {
        // The comparison is strict, so a minimum equal to the limit prints as "Info" only with
        // SendAll.
        const bool below = AlertValuePresent(Lo) && Lo < MinLimit;
        if (SendAll || below)
            out += std::string(below ? "Alarm: " : "Info: ") + "Min " + D.ShortName +
                   " limit: " + AlertNumber(MinLimit, dec) + ". Meassured minimum: " +
                   (AlertValuePresent(Lo) ? AlertNumber(Lo, dec) + " " + D.UnitText : std::string("No data")) + ". " +
                   kCrLf;
    }
    if (CheckMax) {
        // A maximum equal to the limit does not break it, in the same way.
        const bool above = AlertValuePresent(Hi) && Hi > MaxLimit;
        if (SendAll || above)
            out += std::string(above ? "Alarm: " : "Info: ") + "Max " + D.ShortName +
                   " limit: " + AlertNumber(MaxLimit, dec) + ". Meassured maximum: " +
                   (AlertValuePresent(Hi) ? AlertNumber(Hi, dec) + " " + D.UnitText : std::string("No data")) + ". " +
                   kCrLf;
    }
    return out;
}

} // namespace remote

} // namespace kvcomm
