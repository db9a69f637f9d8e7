#include "terminal/calib/raw_data/cal_raw_logic.h"

#include "platform/clock.h"
#include "terminal/calib/coefficient_text.h"

namespace {

const std::vector<std::string> kSkipNames = {"AT", "AF", "OS"};

// Rows 1..n typed in and committed, then the current cell with the fit.
void typeRows(TRawPage& page, const char* const* x, const char* const* y, int n)
{
    for (int r = 1; r <= n; ++r) {
        page.Table.SetCell(1, r, x[r - 1]);
        page.Table.SetCell(2, r, y[r - 1]);
    }
    for (int r = 1; r <= n; ++r)
        for (int col = 1; col <= 2; ++col)
            page.CommitCell(col, r, false);
    page.CommitCurrent(true);
}

} // namespace

TCalRawLogic::TCalRawLogic(TQrObjComm& instComm, InstrumentTerminal& terminal)
    : Dialogue(instComm, terminal), Coefficients(Dialogue)
{
}

void TCalRawLogic::FormShow() { Dialogue.ClosingFlag = false; }

void TCalRawLogic::PageChange(int page)
{
    ActivePage = page;
    Dialogue.AbortInstSerial = true;
    PrintJob.Close();
}

void TCalRawLogic::FormClose()
{
    PrintJob.Close();
    Dialogue.ClosingFlag = true;
    Dialogue.AbortInstSerial = true;
}

bool TCalRawLogic::PrintTemperature()
{
    Temperature.TestPad();
    if (!(Temperature.TestPadValue() > -900))
        return false;
    PrintJob.Add(Temperature.PrintHeading(InstrumentNumber), Temperature.PrintLine());
    return true;
}

bool TCalRawLogic::PrintConductivity()
{
    Conductivity.TestPad();
    bool added = false;
    if (Conductivity.TestPadValue() > -900) {
        PrintJob.Add(Conductivity.PrintHeading(InstrumentNumber), Conductivity.PrintLine());
        added = true;
    }
    platform::waiter().sleepMs(100);
    return added;
}

TWriteOutcome TCalRawLogic::write(const std::vector<std::string>& names, const std::vector<long double>& values)
{
    TWriteOutcome refused;
    refused.Refused = CheckCoefficientValues(names, values);
    if (!refused.Refused.empty())
        return refused;
    std::vector<std::string> texts;
    for (long double v : values)
        texts.push_back(FormatCoefficient(v));
    return Coefficients.WriteCoefficients(names, texts, kSkipNames, true);
}

TWriteOutcome TCalRawLogic::WriteTemperature(bool nominal)
{
    return write(Temperature.WriteNames(), Temperature.WriteValues(nominal));
}

TWriteOutcome TCalRawLogic::WriteConductivity()
{
    const auto values = Conductivity.WriteValues();
    if (values.empty())
        return {};
    return write(Conductivity.WriteNames(), values);
}

void TCalRawLogic::FillExampleData()
{
    Conductivity.Coef = {0.2233707L, 0.01851139L, 1.384704E-07L, 0};
    const char* n[] = {"15085", "24777", "37543", "42728"};
    const char* k[] = {"17,9668", "29,5970", "44,9440", "51,1524"};
    typeRows(Conductivity, n, k, 4);

    Temperature.SetRowCount(8);
    const char* R[] = {"2626.567", "2109.377", "1708.155", "1393.826", "1143.358", "944.386", "781.113", "651.309"};
    const char* T[] = {"-0.00910", "4.99300", "9.99630", "14.99960", "20.00340", "24.92620", "29.94090", "34.94690"};
    typeRows(Temperature, R, T, 8);
}
