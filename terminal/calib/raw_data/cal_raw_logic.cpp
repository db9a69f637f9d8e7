/*
 * Holds the raw-data calibration dialog's actions. Page changes and closing end the print job and
 * raise the dialogue's abort flag. Calc+Print runs a page's test pad and adds its line. Write
 * refuses a failed fit or values that CheckCoefficientValues rejects, then formats each value and
 * hands it to Coefficients.WriteCoefficients with the skip list. The file actions ask through
 * platform::prompt, remember the chosen folder through Host and tell the user about errors. Host's
 * callbacks are optional: without them, local time and an empty folder are used.
 */
#include "terminal/calib/raw_data/cal_raw_logic.h"

#include "platform/clock.h"
#include "platform/prompt.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/records/cal_files.h"
#include "terminal/calib/records/cal_records.h"
#include "terminal/calib/records/day_log.h"
#include "terminal/comm/sonar/sonar_format.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

// Passed as the skip list on every coefficient write of this dialog.
const std::vector<std::string> kSkipNames = {"AT", "AF", "OS"};
const char kCaption[] = "Calibrate from raw data";
const char kTextFilter[] = "Text Files (*.txt)|*.txt";

// Asks before an existing file is replaced; true to go on.
bool mayWrite(const std::string& path)
{
    // A file that does not exist needs no question. Otherwise only a Yes goes on.
    if (!FileExists(path))
        return true;
    return platform::ask(OverwriteQuestion(path), platform::Buttons::YesNo, platform::Icon::Information, kCaption) ==
           platform::Answer::Yes;
}

bool save(const std::string& path, const std::string& text)
{
    std::string why;
    // Failures are shown to the user here, so callers may ignore the result.
    if (SaveCalibrationText(path, text, &why))
        return true;
    platform::showError("Could not save " + path + ":\r\n" + why, kCaption);
    return false;
}

// What a record or drift file without data is told with.
std::string noData(const std::string& path) { return "No data in " + path + ":\r\nnothing was read."; }

// Rows 1..n typed in and committed, then the current cell with the fit.
void typeRows(TRawPage& page, const char* const* x, const char* const* y, int n)
{
    // All text is typed first and then committed without the fit, so the fit runs once at the end
    // on the complete table rather than on partly filled rows.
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

// The class declares Dialogue, Coefficients, Conductivity, Host and InstrumentNumber before
// Readout, so every reference bound here is to a member already constructed.
TCalRawLogic::TCalRawLogic(TQrObjComm& instComm, InstrumentTerminal& terminal)
    : Dialogue(instComm, terminal), Coefficients(Dialogue), Readout(Coefficients, Conductivity, Host, InstrumentNumber)
{
}

void TCalRawLogic::FormShow()
{
    // Clears the closing flag left by an earlier close, so the dialogue can talk to the instrument
    // again.
    Dialogue.ClosingFlag = false;
    Readout.UpdateAutoSaveButtons();
}

void TCalRawLogic::PageChange(int page)
{
    ActivePage = page;
    // A page change stops a running instrument conversation and prints the open job, so one
    // printout never mixes two pages.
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
    // A test pad without a value adds nothing and opens no job.
    if (IsMissing(Temperature.TestPadValue()))
        return false;
    PrintJob.Add(Temperature.PrintHeading(InstrumentNumber), Temperature.PrintLine());
    return true;
}

bool TCalRawLogic::PrintConductivity()
{
    Conductivity.TestPad();
    bool added = false;
    if (!IsMissing(Conductivity.TestPadValue())) {
        PrintJob.Add(Conductivity.PrintHeading(InstrumentNumber), Conductivity.PrintLine());
        added = true;
    }
    // Waits 100 ms after every press, whether or not a line was added.
    platform::waiter().sleepMs(100);
    return added;
}

TWriteOutcome TCalRawLogic::write(const std::vector<std::string>& names, const std::vector<long double>& values)
{
    TWriteOutcome refused;
    // Rejected values stop the write before any instrument traffic, and the refusal text is
    // returned as the outcome.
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
    // Nominal coefficients do not come from the fit, so a failed fit blocks only the fitted write.
    if (!nominal && !Temperature.FitFailure.empty()) {
        TWriteOutcome refused;
        refused.Refused = Temperature.FitFailure;
        return refused;
    }
    return write(Temperature.WriteNames(), Temperature.WriteValues(nominal));
}

TWriteOutcome TCalRawLogic::WriteConductivity()
{
    if (!Conductivity.FitFailure.empty()) {
        TWriteOutcome refused;
        refused.Refused = Conductivity.FitFailure;
        return refused;
    }
    const auto values = Conductivity.WriteValues();
    // Empty values give a default outcome with no refusal text, and nothing is written.
    if (values.empty())
        return {};
    return write(Conductivity.WriteNames(), values);
}

void TCalRawLogic::FillExampleData()
{
    // The coefficients are set before the rows are typed. The conductivity values use commas,
    // which the commit reads like points.
    Conductivity.Coef = {0.2233707L, 0.01851139L, 1.384704E-07L, 0};
    const char* n[] = {"15085", "24777", "37543", "42728"};
    const char* k[] = {"17,9668", "29,5970", "44,9440", "51,1524"};
    typeRows(Conductivity, n, k, 4);

    // SetCell ignores rows beyond RowCount, so the table must already have 8 rows before they are
    // typed.
    Temperature.SetRowCount(8);
    const char* R[] = {"2626.567", "2109.377", "1708.155", "1393.826", "1143.358", "944.386", "781.113", "651.309"};
    const char* T[] = {"-0.00910", "4.99300", "9.99630", "14.99960", "20.00340", "24.92620", "29.94090", "34.94690"};
    typeRows(Temperature, R, T, 8);
}

TFitGraph TCalRawLogic::FitGraph()
{
    // The Compare page and any unknown page get a graph marked not shown.
    switch (ActivePage) {
    case TemperaturePage: return TemperatureGraph(Temperature);
    case ConductivityPage: return ConductivityGraph(Conductivity);
    case DriftPage: return DriftGraph(Drift);
    default: {
        TFitGraph none;
        none.Shown = false;
        return none;
    }
    }
}

// ---- files ----------------------------------------------------------------------

TDateTime TCalRawLogic::now() const { return Host.Now ? Host.Now() : LocalNow(); }

std::string TCalRawLogic::dataFolder() const { return Host.DataFolder ? Host.DataFolder() : std::string(); }

void TCalRawLogic::setDataFolder(const std::string& path)
{
    // Only a non-empty folder is remembered, and only when the host supplies a setter.
    const std::string folder = FolderOf(path);
    if (Host.SetDataFolder && !folder.empty())
        Host.SetDataFolder(folder);
}

void TCalRawLogic::SaveRecord(int page)
{
    // Any page other than Temperature saves the conductivity record.
    const bool temperature = page == TemperaturePage;
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.title = "Save calibration record";
    c.filter = kTextFilter;
    c.initialDir = dataFolder();
    c.fileName = RecordFileName(temperature ? TemperatureRecordPrefix : ConductivityRecordPrefix, InstrumentNumber, now());
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return;
    setDataFolder(*chosen);
    // The extension is added before the overwrite question, so the question names the file
    // actually written.
    const std::string path = WithTxtExtension(*chosen);
    if (!mayWrite(path))
        return;
    save(path, temperature ? TemperatureRecordText(Temperature, InstrumentNumber)
                           : ConductivityRecordText(Conductivity, InstrumentNumber));
}

bool TCalRawLogic::LoadRecord(int page)
{
    const bool temperature = page == TemperaturePage;
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Open;
    c.title = "Load calibration record";
    c.filter = RecordOpenFilter(temperature ? TemperatureRecordPrefix : ConductivityRecordPrefix, InstrumentNumber);
    // Selects the second entry of the filter built by RecordOpenFilter.
    c.filterIndex = 2;
    c.initialDir = dataFolder();
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return false;
    setDataFolder(*chosen);
    std::string text, why;
    if (!ReadCalibrationText(*chosen, text, &why)) {
        platform::showError("Could not read " + *chosen + ":\r\n" + why, kCaption);
        return false;
    }
    const TRecordLoad r = temperature ? LoadTemperatureRecord(Temperature, text) : LoadConductivityRecord(Conductivity, text);
    // A record without points is warned about, together with any problem, and the instrument
    // number stays unchanged.
    if (r.NoData) {
        platform::warn(noData(*chosen) + (r.Problem.empty() ? "" : "\r\n" + r.Problem), kCaption);
        return false;
    }
    // Problems other than missing data are only warned about; the loaded points stay, and the
    // result reports just whether the instrument number was set.
    if (r.HasInstrument)
        InstrumentNumber = r.Instrument;
    if (!r.Problem.empty())
        platform::warn(r.Problem, kCaption);
    return r.HasInstrument;
}

void TCalRawLogic::DayFile()
{
    // Every page except Conductivity writes the temperature entry, the Compare and Drift pages
    // included.
    const bool conductivity = ActivePage == ConductivityPage;
    const char kind = conductivity ? 'C' : 'T';
    const TDateTime when = now();
    const std::string path = DayLogName(dataFolder(), kind, when);
    const std::string entry = conductivity ? ConductivityDayEntry(Conductivity, InstrumentNumber, when)
                                           : TemperatureDayEntry(Temperature, InstrumentNumber, when);
    std::string why;
    if (!AppendDayLog(path, DayLogHeader(kind), entry, &why)) {
        platform::showError("Error writing data to: " + path + "\r\n" + why, kCaption);
        return;
    }
    platform::Message m;
    m.text = "Calibration data saved to:\r\n" + path;
    m.caption = kCaption;
    m.icon = platform::Icon::Information;
    // The success message closes by itself after 5 seconds.
    m.autoCloseMs = 5000;
    platform::prompt().ask(m);
}

void TCalRawLogic::SaveDrift()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.title = "Save drift table";
    c.filter = kTextFilter;
    c.initialDir = dataFolder();
    c.fileName = TDriftPage::DefaultFileName(InstrumentNumber, now());
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return;
    setDataFolder(*chosen);
    const std::string path = WithTxtExtension(*chosen);
    if (!mayWrite(path))
        return;
    save(path, Drift.FileText());
}

bool TCalRawLogic::LoadDrift()
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Open;
    c.title = "Load drift table";
    c.filter = RecordOpenFilter("InstDrift_", InstrumentNumber);
    c.filterIndex = 2;
    c.initialDir = dataFolder();
    const auto chosen = platform::prompt().chooseFile(c);
    if (!chosen)
        return false;
    setDataFolder(*chosen);
    bool instrument = false;
    // A chosen name with no file behind it only fills the drift grid and leaves the instrument
    // number unchanged.
    if (FileExists(*chosen)) {
        std::string text, why;
        const bool read = ReadCalibrationText(*chosen, text, &why);
        // A file without a reading changes nothing, its name's instrument
        // number included.
        if (read && !Drift.LoadText(text)) {
            platform::warn(noData(*chosen), kCaption);
            return false;
        }
        const std::string number = TDriftPage::InstrumentFromFileName(*chosen);
        if (!number.empty()) {
            InstrumentNumber = number;
            instrument = true;
        }
        if (!read) {
            platform::showError("Could not read " + *chosen + ":\r\n" + why, kCaption);
            return instrument;
        }
    } else {
        Drift.FillGrid();
    }
    return instrument;
}
