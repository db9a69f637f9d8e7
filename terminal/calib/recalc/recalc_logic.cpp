/*
 * Holds the recalculation dialog's state and its four calculations. EditExit checks a coefficient
 * field into Coef and Valid and enables the active page's Calc buttons. Each Calc button reads its
 * fields and writes its result text, and the second button of each page reads the first one's
 * result field.
 */
#include "terminal/calib/recalc/recalc_logic.h"

#include <charconv>
#include <cmath>

#include "terminal/data/fit_numerics.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace {

constexpr int kFirstN = 401;
constexpr int kLastN = 100000;
constexpr int kTopP = 34000;  // tenths of an ohm; the scan starts one below

bool readNumber(const std::string& text, long double& v)
{
    double d = 0;
    if (!TryStrToFloat(text, d))
        return false;
    v = d;
    return true;
}

// Only the first '.' is replaced by the locale's separator.
std::string localeText(std::string s)
{
    const std::string sep = LocaleDecimalSeparator();
    if (sep != ".")
        if (const auto dot = s.find('.'); dot != std::string::npos)
            s.replace(dot, 1, sep);
    return s;
}

// A whole number, or nothing when the text is not one.
bool readWhole(const std::string& text, long& v)
{
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    const char* first = text.data() + b;
    const auto r = std::from_chars(first, text.data() + e, v);
    // Only spaces are trimmed; any other extra character, or an empty text, fails.
    return b < e && r.ec == std::errc() && r.ptr == text.data() + e;
}

} // namespace

std::string RecalcNumberText(long double value)
{
    char buf[64];
    // Precision 11 gives 12 significant digits; e.g. 0.00123456789012 becomes "1.23456789012e-03",
    // then "1.23456789012E-03".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 11);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return localeText(s);
}

TReCalcLogic::TReCalcLogic() { Valid.fill(false); }

void TReCalcLogic::EditExit(int tag)
{
    if (tag < 0 || tag > 5)
        return;
    const std::size_t t = static_cast<std::size_t>(tag);
    long double v = 0;
    // On a bad number the text stays as typed and Coef keeps its last accepted value; only Valid
    // drops.
    if (readNumber(CoefText[t], v)) {
        CoefText[t] = RecalcNumberText(v);
        Valid[t] = true;
        Coef[t] = v;
    } else {
        Valid[t] = false;
    }
    if (ActivePage == ConductivityPage) {
        CalcBtn1Enabled = CalcBtn2Enabled = Valid[G] && Valid[H] && Valid[I];
    } else {
        CalcBtn3Enabled = CalcBtn4Enabled = Valid[A] && Valid[B] && Valid[C];
    }
}

void TReCalcLogic::CalcBtn1Click()
{
    long double c1 = 0;
    if (!readNumber(EditC1, c1)) {
        EditN1.clear();
        return;
    }
    const long double g = Coef[G], h = Coef[H], i = Coef[I];
    long n = kFirstN;
    // Stops at the first raw number whose value reaches C1; e.g. G 0, H 1, I 0 and C1 500 stop at
    // 500. Reaching it at 401 itself reads "Underflow", passing 100000 "Overflow".
    for (; n <= kLastN; ++n) {
        const long double x = static_cast<long double>(n);
        if (g + h * x + i * x * x >= c1)
            break;
    }
    if (n > kLastN)
        EditN1 = "Overflow";
    else if (n > kFirstN)
        EditN1 = std::to_string(n);
    else
        EditN1 = "Underflow";
}

void TReCalcLogic::CalcBtn2Click()
{
    long n = 0;
    // "Overflow" or "Underflow" in N1 reads as 0 and clears the result.
    if (!readWhole(EditN1, n))
        n = 0;
    long double c2 = 0;
    if (n < 1 || !readNumber(EditC2, c2)) {
        EditG2.clear();
        return;
    }
    const long double x = static_cast<long double>(n);
    EditG2 = RecalcNumberText(c2 - Coef[H] * x - Coef[I] * x * x);
}

void TReCalcLogic::CalcBtn3Click()
{
    long double t1 = 0;
    if (!readNumber(EditT1, t1)) {
        EditR1.clear();
        return;
    }
    int p = kTopP;
    for (;;) {
        // p counts tenths of an ohm down from 33999; a temperature that cannot be computed counts
        // as 9999 and ends the scan. Stopping at the first step is "Underflow", going below 1.0
        // ohm "Overflow".
        --p;
        const double R = p / 10.0;
        double T = SteinhartHart3(static_cast<double>(Coef[C]), static_cast<double>(Coef[B]),
                                  static_cast<double>(Coef[A]), R);
        if (IsNoValue(T) || !std::isfinite(T))
            T = 9999;
        if (T >= t1 || p < 10)
            break;
    }
    if (p < 10)
        EditR1 = "Overflow";
    else if (p >= kTopP - 1)
        EditR1 = "Underflow";
    else
        EditR1 = localeText(FormatFixed(p / 10.0, 1));
}

void TReCalcLogic::CalcBtn4Click()
{
    long double r = 0;
    long double t2 = 0;
    if (!readNumber(EditR1, r) || !readNumber(EditT2, t2)) {
        EditA2.clear();
        return;
    }
    // R is rounded to tenths as the scan yields it; e.g. 1000.04 becomes 10000 tenths and L = ln
    // 1000.
    const long double c = std::round(r * 10);
    if (c < 1) {
        EditA2.clear();
        return;
    }
    const long double tk = t2 + 273.15L;
    const long double L = std::log(c / 10);
    const long double a = tk == 0 ? 99999.0L : (1 - (Coef[B] * L + Coef[C] * L * L * L) * tk) / tk;
    EditA2 = a >= 90000 ? std::string("Overflow") : RecalcNumberText(a);
}
