// Fuzz target of the alert rules and their texts: a station's values, as its
// reads bring them, checked against the alert limits on a moving clock.
//
// Input: a byte of switches (bit 0 the relative rule of a slave, else the
// absolute rule; bit 1 a KTR9 station; bit 2 DoSendAll; bits 3 and 4 SMS and
// e-mail; bit 5 the absolute rule's Send; bit 6 the delays as whole 32-bit
// numbers, else as single bytes), two bytes of rule switches (bits 0-8:
// ActiveDiffT, F, O2, ActiveMaxT, F, O2, ActiveMinT, F, O2), the warning and
// alarm delays, nine limits (MaxDiffT, F, O2, MaxT, F, O2, MinT, F, O2), then
// reads: two bytes of quarter minutes since the last read (less one), and six values
// (relative: the station's highest T, F, O2 and the reference's; absolute:
// the highest and lowest T, F and O2). A value or limit is a byte choosing
// from a table of edge values, or 255 and eight bytes of a double.
//
// Properties: a check finds a limit broken exactly when a present value
// (from -900 up to below 1e99) lies beyond an active limit; while it stays
// broken the level goes 1 (within the warning delay), 2 (the one warning),
// 3 (alarms) for Q61 stations and is 3 at once for KTR9 ones; alarms of one
// episode are more than (alarm - warning delay) minutes apart, and one is
// due at every level-3 check once that much time has passed. Every message
// goes by each chosen channel with the same title and text; its title is the
// station name and ": First warning." or ": Alarm!"; its text is the value
// lines, CR LF and the summary: one line per active quantity ("Alarm: " for
// those beyond their limit, "Info: " lines only with DoSendAll), whose
// numbers read back as the values to their decimals, and the summary's
// one-value or several-values form by the count of "Alarm", with the whole
// minutes since the episode began (KTR9: since the last alarm sent).
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "terminal/comm/remote/alerts/alert_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

using kvfuzz::check;
using kvfuzz::fail;

const double kValues[] = {-1e100, -999,   -900,   -899.99, -1,     0,       0.005,  0.5,    1,
                          1.004,  5,      9.99,   10,      10.004, 10.006,  12.5,   59.99,  60,
                          60.01,  139.9,  140,    140.01,  1e6,    9.9e98,  1e99,   2e99,   1e100,
                          NAN,    INFINITY, -INFINITY, 1e300, -1e300, 0.125, 2.675, 1234.5678};
constexpr std::size_t kValueCount = sizeof kValues / sizeof kValues[0];

double value(kvfuzz::Input& in)
{
    const uint8_t b = in.byte();
    if (b == 255) {
        const double v = in.real();
        return std::fabs(v) < 1e200 || std::isnan(v) || std::isinf(v) ? v : 0;
    }
    return kValues[b % kValueCount];
}

// A value below -900 is missing (-900 itself is a value), as are one that is
// not a number and the stations' marks of no value, +-1e99 and beyond.
bool present(double v) { return std::isfinite(v) && v >= -900 && v < 1e99; }

struct Sent {
    bool sms;
    std::string title, text;
};

// The whole number written in `s` from `at` up to `end` (a locale's "," read
// as "."), within half a unit of its last decimal of `want`.
void checkNumber(const std::string& s, double want, int decimals, const char* what)
{
    std::string t = s;
    for (char& c : t)
        if (c == ',')
            c = '.';
    double got = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), got);
    if (ec != std::errc() || ptr != t.data() + t.size())
        fail(what, "not a number: " + s);
    if (!std::isfinite(want)) {
        if (!(std::isnan(want) ? std::isnan(got) : got == want))
            fail(what, s + " for " + std::to_string(want));
        return;
    }
    const double tolerance = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(want) * 1e-15;
    if (!(std::fabs(got - want) <= tolerance))
        fail(what, s + " for " + std::to_string(want));
}

// "<text> <unit>" of a present value, or "No data".
void checkShown(const std::string& shown, double v, const TParamDescriptor& d, const char* what)
{
    if (!present(v)) {
        check(shown == "No data", what);
        return;
    }
    const std::string unit = " " + d.UnitText;
    check(shown.size() > unit.size() && shown.compare(shown.size() - unit.size(), unit.size(), unit) == 0, what);
    checkNumber(shown.substr(0, shown.size() - unit.size()), v, d.Decimals, what);
}

// Cuts `line` at `text` (which must come next) and returns what stood before.
std::string upTo(std::string& line, const std::string& text, const char* what)
{
    const auto at = line.find(text);
    if (at == std::string::npos)
        fail(what, "no \"" + text + "\" in " + line);
    std::string before = line.substr(0, at);
    line.erase(0, at + text.size());
    return before;
}

std::string takePrefix(std::string& line, const std::string& prefix, const char* what)
{
    if (line.compare(0, prefix.size(), prefix) != 0)
        fail(what, "\"" + line + "\" does not start with \"" + prefix + "\"");
    line.erase(0, prefix.size());
    return prefix;
}

struct Quantity {
    const TParamDescriptor* d;
    bool active;
    double value, ref, limit;  // relative: value, reference, largest excess
    bool min;                  // absolute: a minimum line, else a maximum line
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::home();
    static TQrTCPread* reader = new TQrTCPread;  // once: it opens the settings store
    TQrTCPread& r = *reader;
    kvfuzz::Input in(data, size);

    const uint8_t flags = in.byte();
    const bool relative = flags & 1;
    const bool ktr9 = flags & 2;
    const uint16_t rules = static_cast<uint16_t>(in.byte() | (in.byte() << 8));
    TAlertParameters a;
    a.DoSendAll = flags & 4;
    a.DoSendSMS = flags & 8;
    a.DoSendMail = flags & 16;
    const bool send = flags & 32;
    if (flags & 64) {
        for (int32_t* m : {&a.WarmMinutes, &a.AlarmMinutes}) {
            uint32_t u = 0;
            for (int k = 0; k < 4; ++k)
                u = (u << 8) | in.byte();
            *m = static_cast<int32_t>(u);
        }
    } else {
        a.WarmMinutes = in.byte();
        a.AlarmMinutes = in.byte();
    }
    bool* const active[9] = {&a.ActiveDiffT, &a.ActiveDiffF, &a.ActiveDiffO2, &a.ActiveMaxT, &a.ActiveMaxF,
                             &a.ActiveMaxO2, &a.ActiveMinT,  &a.ActiveMinF,  &a.ActiveMinO2};
    for (int k = 0; k < 9; ++k)
        *active[k] = rules & (1u << k);
    for (double* l : {&a.MaxDiffT, &a.MaxDiffF, &a.MaxDiffO2, &a.MaxT, &a.MaxF, &a.MaxO2, &a.MinT, &a.MinF, &a.MinO2})
        *l = value(in);
    r.Alerts = a;

    std::vector<Sent> sent;
    r.SmsChannel = [&sent](const std::string& t, const std::string& x) {
        sent.push_back({true, t, x});
        return true;
    };
    r.MailChannel = [&sent](const std::string& t, const std::string& x) {
        sent.push_back({false, t, x});
        return true;
    };
    TDateTime now = 45422.5;  // 2024-05-10 12:00
    r.Now = [&now] { return now; };
    r.NowUtc = [&now] { return now; };
    r.Stations.clear();
    TCPlogStnArrRec station;
    station.StnType = ktr9 ? remote::kTypeKtr9 : remote::kTypeQ61;
    station.StnRelation = relative ? remote::kSlave : remote::kStandAlone;
    station.StnName = "Kaia";
    TQrTCPread::InitStationData(station);
    r.Stations.push_back(station);
    r.Current = 0;
    TCPlogStnArrRec& s = r.Stations[0];

    const TParamDescriptor& dT = ParamDescriptors[piTurbidity];
    const TParamDescriptor& dF = ParamDescriptors[piFluorescence];
    const TParamDescriptor& dO = ParamDescriptors[piSaturation];
    const bool timed = relative || !ktr9;
    const double repeat = static_cast<double>(a.AlarmMinutes) - a.WarmMinutes;
    // The episode of broken checks: its start, level, warning, last alarm,
    // and (KTR9) the time its summary counts from.
    bool broken = false;
    TDateTime start = 0, lastAlarm = 0, ktrFrom = 0;
    int level = 0;
    bool warned = false;

    for (int read = 0; read < 400 && !in.empty(); ++read) {
        now += ((in.byte() | (in.byte() << 8)) + 1) / 4.0 / 1440.0;  // the clock never stands still
        double v[6];
        for (double& x : v)
            x = value(in);
        std::vector<Quantity> qs;
        if (relative) {
            s.HiT = v[0], s.HiF = v[1], s.HiO2 = v[2];
            r.RefT = v[3], r.RefF = v[4], r.RefO2 = v[5];
            qs = {{&dT, a.ActiveDiffT, v[0], v[3], a.MaxDiffT, false},
                  {&dF, a.ActiveDiffF, v[1], v[4], a.MaxDiffF, false},
                  {&dO, a.ActiveDiffO2, v[2], v[5], a.MaxDiffO2, false}};
        } else {
            s.HiT = v[0], s.LoT = v[1], s.HiF = v[2], s.LoF = v[3], s.HiO2 = v[4], s.LoO2 = v[5];
            qs = {{&dT, a.ActiveMinT, v[1], 0, a.MinT, true},  {&dT, a.ActiveMaxT, v[0], 0, a.MaxT, false},
                  {&dF, a.ActiveMinF, v[3], 0, a.MinF, true},  {&dF, a.ActiveMaxF, v[2], 0, a.MaxF, false},
                  {&dO, a.ActiveMinO2, v[5], 0, a.MinO2, true}, {&dO, a.ActiveMaxO2, v[4], 0, a.MaxO2, false}};
        }
        const auto beyond = [&](const Quantity& q) {
            if (relative)
                return present(q.value) && present(q.ref) && q.value - q.ref > q.limit;
            return present(q.value) && (q.min ? q.value < q.limit : q.value > q.limit);
        };
        bool brokenNow = false;
        for (const Quantity& q : qs)
            brokenNow = brokenNow || (q.active && beyond(q));

        sent.clear();
        const int got = relative ? r.CheckRelativeAlerts() : r.CheckAbsoluteAlerts(send);
        check((got == 0) == !brokenNow, "a check finds a limit broken exactly when a value lies beyond it");
        if (!brokenNow) {
            broken = false;
            check(sent.empty(), "nothing is sent while no limit is broken");
            continue;
        }
        const bool first = !broken;
        if (first) {
            broken = true;
            start = now;
            level = 0;
            warned = false;
            lastAlarm = 0;
            ktrFrom = 0;
        }
        const double elapsed = (now - start) * 1440;
        bool warning = false, alarm = false;
        if (timed) {
            check(got >= level && got >= 1 && got <= 3, "the level of a broken limit only rises");
            if (first)
                check(got == 1, "a limit found broken is first above");
            if (got == 1 && !first)
                check(elapsed <= a.WarmMinutes + 1e-6, "above only within the warning delay");
            if (got == 2 && level < 2) {
                check(!first && elapsed > a.WarmMinutes - 1e-6, "the warning only after the warning delay");
                warning = true;
                warned = true;
            } else if (got == 2) {
                check(elapsed <= a.AlarmMinutes + 1e-6, "warned only within the alarm delay");
            }
            if (got == 3) {
                check(level >= 2 && warned, "alarms come after the warning");
                check(elapsed > a.AlarmMinutes - 1e-6, "alarms only after the alarm delay");
            }
            level = got;
        } else {
            check(got == 3, "a KTR9 profile beyond its limits is an alarm at once");
        }
        // What goes out, and how.
        const bool sending = relative || send;
        std::vector<bool> channels;
        if (a.DoSendSMS)
            channels.push_back(true);
        if (a.DoSendMail)
            channels.push_back(false);
        if (got == 3) {
            // Whether an alarm was due: told by its message, or by the time
            // of the last alarm when nothing goes out.
            const bool observed = sending && !channels.empty() ? !sent.empty() : s.LastAlarm == now;
            const double since = (now - lastAlarm) * 1440;
            if (since > repeat + 1e-6)
                check(observed, "an alarm is due once the repeat interval has passed");
            else if (since < repeat - 1e-6 && observed)
                fail("no alarm within the repeat interval",
                     std::to_string(since) + " minutes since the last, repeat " + std::to_string(repeat));
            alarm = observed;
            if (alarm)
                lastAlarm = now;
        }
        if (!(sending && (warning || alarm))) {
            check(sent.empty(), "a message goes only with a warning or an alarm that is due");
            continue;
        }
        check(sent.size() == channels.size(), "a message goes by every chosen channel once");
        for (std::size_t k = 0; k < sent.size(); ++k) {
            check(sent[k].sms == channels[k], "SMS first, then e-mail");
            check(sent[k].title == sent[0].title && sent[k].text == sent[0].text,
                  "every channel gets the same title and text");
        }
        if (sent.empty())
            continue;
        const std::string title = sent[0].title, text = sent[0].text;
        check(title == (warning ? "Kaia: First warning." : "Kaia: Alarm!"), "the title names the station and kind");

        // The value lines.
        std::string rest = text;
        int alarms = 0;
        for (const Quantity& q : qs) {
            if (!q.active)
                continue;
            const bool over = beyond(q);
            if (!over && !a.DoSendAll)
                continue;
            const char* what = "a value line reads back as its quantity's values";
            takePrefix(rest, over ? "Alarm: " : "Info: ", "a line says Alarm exactly for a value beyond its limit");
            alarms += over;
            const int dec = q.d->Decimals;
            if (relative) {
                takePrefix(rest, "Ref " + q.d->ShortName + ": ", what);
                checkShown(upTo(rest, ". Value: ", what), q.ref, *q.d, what);
                checkShown(upTo(rest, ". \r\n", what), q.value, *q.d, what);
            } else {
                takePrefix(rest, std::string(q.min ? "Min " : "Max ") + q.d->ShortName + " limit: ", what);
                checkNumber(upTo(rest, q.min ? ". Meassured minimum: " : ". Meassured maximum: ", what), q.limit, dec,
                            what);
                checkShown(upTo(rest, ". \r\n", what), q.value, *q.d, what);
            }
        }
        takePrefix(rest, "\r\n", "the lines and the summary are apart by CR LF");
        const bool one = alarms <= 1;
        // The minutes the summary counts.
        double from = start;
        bool counted = true;
        if (!timed) {
            counted = ktrFrom != 0;
            from = ktrFrom;
        }
        const std::string m = std::to_string(static_cast<int64_t>(std::nearbyint((now - from) * 1440)));
        std::string summary;
        if (!counted)
            summary = one ? "One of the measurement values are outside the limit."
                          : "Several measurement values are outside the limits.";
        else if (warning || relative)
            summary = one ? "One of the measurement values have been exceeding the limit for " + m + " minutes."
                          : "Several measurement values have been exceeding the limits for " + m + " minutes.";
        else
            summary = one ? "One of the measurement values have been outside the limit for " + m + " minutes."
                          : "Several measurement values have been outside the limits for " + m + " minutes.";
        if (rest != summary)
            fail("the summary has its form and minutes", "got \"" + rest + "\"\nwant \"" + summary + "\"");
        if (!timed)
            ktrFrom = now;
    }
    return 0;
}
