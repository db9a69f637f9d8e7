// The alert rules of the remote read-out. A limit that stays broken first
// raises a warning (after the warning delay) and then alarms, repeated every
// (alarm delay - warning delay) minutes while it stays broken; KTR9 stations
// skip the warning phase. Each message goes out by SMS and by e-mail as the
// settings say.
#include "platform/trace.h"
#include "terminal/comm/remote/alerts/alert_rules.h"
#include "terminal/comm/remote/alerts/alert_text.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace kvcomm {

using namespace remote;

namespace {

const TParamDescriptor& turbidity()
{
    return ParamDescriptors[piTurbidity];  // follows the turbidity unit choice
}
const TParamDescriptor& fluorescence()
{
    return ParamDescriptors[piFluorescence];
}
const TParamDescriptor& saturation()
{
    return ParamDescriptors[piSaturation];
}

bool above(double value, double limit)
{
    return AlertValuePresent(value) && value > limit;
}
bool below(double value, double limit)
{
    return AlertValuePresent(value) && value < limit;
}

void quiet(TCPlogStnDynRec& s)
{
    s.ExceedStart = 0;
    s.WarnSent = 0;
    s.LastAlarm = 0;
}

int minutesSince(TDateTime now, TDateTime start)
{
    return RoundHalfEven((now - start) * 1440);
}

} // namespace

void TAlertRules::SendAlert(const std::string& Title, const std::string& Text)
{
    platform::trace("Alert: " + Title);
    if (Alerts.DoSendSMS) {
        const bool ok = Sms(Title, Text);
        if (!ok)
            platform::trace("Alert: the SMS \"" + Title + "\" was not confirmed");
    }
    if (Alerts.DoSendMail) {
        const bool ok = Mail(Title, Text);
        if (!ok)
            platform::trace("Alert: the e-mail \"" + Title + "\" was not accepted");
    }
}

// Steps of the rules with a warning phase: above -> warned -> alarms.
int TAlertRules::TimedAlert(TCPlogStnArrRec& S, bool Send, bool Relative, const std::string& Lines)
{
    const TDateTime now = Now();
    if (S.ExceedStart == 0) {
        S.ExceedStart = now;
        return 1;
    }
    if (now - S.ExceedStart <= MinutesToDays(Alerts.WarmMinutes))
        return 1;
    if (S.WarnSent == 0) {
        S.WarnSent = now;
        if (Send)
            SendAlert(WarningTitle(S.StnName),
                      Lines + "\r\n" + SummaryLine(TSummary::Exceeding, Lines, minutesSince(now, S.ExceedStart)));
        return 2;
    }
    if (now - S.ExceedStart <= MinutesToDays(Alerts.AlarmMinutes))
        return 2;
    // The repeat interval in whole minutes of any size the settings hold.
    if (now - S.LastAlarm > MinutesToDays(static_cast<double>(Alerts.AlarmMinutes) - Alerts.WarmMinutes)) {
        S.LastAlarm = now;
        if (Send)
            SendAlert(AlarmTitle(S.StnName),
                      Lines + "\r\n" +
                          SummaryLine(Relative ? TSummary::Exceeding : TSummary::Outside, Lines,
                                      minutesSince(now, S.ExceedStart)));
    }
    return 3;
}

int TAlertRules::CheckRelative(TCPlogStnArrRec& S, double RefT, double RefF, double RefO2)
{
    const TAlertParameters& A = Alerts;
    // A quantity is compared only when both stations have a value for it.
    const auto exceeds = [](double value, double ref, double maxDiff) {
        return AlertValuePresent(value) && AlertValuePresent(ref) && value - ref > maxDiff;
    };
    const bool broken = (A.ActiveDiffT && exceeds(S.HiT, RefT, A.MaxDiffT)) ||
                        (A.ActiveDiffF && exceeds(S.HiF, RefF, A.MaxDiffF)) ||
                        (A.ActiveDiffO2 && exceeds(S.HiO2, RefO2, A.MaxDiffO2));
    if (!broken) {
        quiet(S);
        return 0;
    }
    std::string lines;
    if (A.ActiveDiffT)
        lines += FormatRelativeLine(turbidity(), S.HiT, RefT, A.MaxDiffT, A.DoSendAll);
    if (A.ActiveDiffF)
        lines += FormatRelativeLine(fluorescence(), S.HiF, RefF, A.MaxDiffF, A.DoSendAll);
    if (A.ActiveDiffO2)
        lines += FormatRelativeLine(saturation(), S.HiO2, RefO2, A.MaxDiffO2, A.DoSendAll);
    return TimedAlert(S, true, true, lines);
}

int TAlertRules::CheckAbsolute(TCPlogStnArrRec& S, bool Send)
{
    const TAlertParameters& A = Alerts;
    const bool broken = (A.ActiveMaxT && above(S.HiT, A.MaxT)) || (A.ActiveMaxF && above(S.HiF, A.MaxF)) ||
                        (A.ActiveMaxO2 && above(S.HiO2, A.MaxO2)) || (A.ActiveMinT && below(S.LoT, A.MinT)) ||
                        (A.ActiveMinF && below(S.LoF, A.MinF)) || (A.ActiveMinO2 && below(S.LoO2, A.MinO2));
    if (!broken) {
        quiet(S);
        return 0;
    }
    const std::string lines =
        FormatAbsoluteLines(turbidity(), A.ActiveMinT, A.ActiveMaxT, S.HiT, S.LoT, A.MaxT, A.MinT, A.DoSendAll) +
        FormatAbsoluteLines(fluorescence(), A.ActiveMinF, A.ActiveMaxF, S.HiF, S.LoF, A.MaxF, A.MinF, A.DoSendAll) +
        FormatAbsoluteLines(saturation(), A.ActiveMinO2, A.ActiveMaxO2, S.HiO2, S.LoO2, A.MaxO2, A.MinO2,
                            A.DoSendAll);
    if (S.StnType != kTypeKtr9)
        return TimedAlert(S, Send, false, lines);

    // A KTR9 profile is judged once per profile: an alarm at once, repeated
    // while the limit stays broken.
    const TDateTime now = Now();
    if (now - S.LastAlarm > MinutesToDays(static_cast<double>(A.AlarmMinutes) - A.WarmMinutes)) {
        S.LastAlarm = now;
        const std::string summary = S.ExceedStart != 0
                                        ? SummaryLine(TSummary::Outside, lines, minutesSince(now, S.ExceedStart))
                                        : SummaryLine(TSummary::OutsideNow, lines, 0);
        const std::string text = lines + "\r\n" + summary;
        if (Send && A.DoSendSMS) {
            platform::trace("Alert: " + AlarmTitle(S.StnName));
            const bool ok = Sms(AlarmTitle(S.StnName), text);
            if (!ok)
                platform::trace("Alert: the SMS was not confirmed");
            S.ExceedStart = now;
        }
        if (Send && A.DoSendMail) {
            const bool ok = Mail(AlarmTitle(S.StnName), text);
            if (!ok)
                platform::trace("Alert: the e-mail was not accepted");
            S.ExceedStart = now;
        }
    }
    return 3;
}

} // namespace kvcomm
