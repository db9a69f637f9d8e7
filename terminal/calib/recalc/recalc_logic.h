#pragma once
// The coefficient recalculation dialog without its widgets: a new offset
// coefficient for one channel from a single comparison with a reference
// instrument. The user types the instrument's present coefficients and the
// value it showed; the raw number behind that value is found by scanning the
// instrument's conversion, and the new offset maps that raw number onto the
// reference's value with the other coefficients unchanged.
//   Temperature: T = 1/(A + B ln R + C ln^3 R) - K; the resistance Rt is
//   scanned down from 3399.9 ohm in steps of 0.1; new A = 1/Tk - B L - C L^3.
//   Conductivity: C = G + H N + I N^2; the raw number Nc is scanned up from
//   401; new G = C2 - H N - I N^2.
// Every text is as the dialog's fields hold it: numbers shown and typed with
// the locale's decimal separator. The results are only shown.
#include <array>
#include <string>

class TReCalcLogic {
public:
    enum Page { TemperaturePage = 0, ConductivityPage = 1 };
    // Tags of the coefficient fields.
    enum Coefficient { A = 0, B, C, G, H, I };

    TReCalcLogic();

    int ActivePage = TemperaturePage;

    // The last accepted value of each coefficient field and whether its text
    // was last accepted as a number.
    std::array<long double, 6> Coef{};
    std::array<bool, 6> Valid{};

    // Field texts. Coefficients by tag; the others by name.
    std::array<std::string, 6> CoefText;
    std::string EditInst1, EditInst2;    // instrument number on each page
    std::string EditT1, EditR1, EditT2, EditA2;  // temperature page
    std::string EditC1, EditN1, EditC2, EditG2;  // conductivity page

    // Enabled state of the Calc buttons (off at start).
    bool CalcBtn1Enabled = false, CalcBtn2Enabled = false;  // conductivity
    bool CalcBtn3Enabled = false, CalcBtn4Enabled = false;  // temperature

    // A coefficient field is left: its text read as a number and shown again
    // in the dialog's notation, then the Calc buttons of the active page.
    void EditExit(int tag);
    // Nc from C1; new G from Nc and C2; Rt from T1; new A from Rt and T2.
    void CalcBtn1Click();
    void CalcBtn2Click();
    void CalcBtn3Click();
    void CalcBtn4Click();
    // The instrument numbers of the two pages follow each other.
    void EditInst1Exit() { EditInst2 = EditInst1; }
    void EditInst2Exit() { EditInst1 = EditInst2; }
};

// Exponent notation with 12 significant digits and at least two exponent
// digits in the locale's notation, as 1.23456789012E-03.
std::string RecalcNumberText(long double value);
