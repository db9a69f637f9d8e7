#pragma once
// The calibration dialog "Calibrate from raw data" without its widgets: the
// Temperature and Conductivity pages, the instrument number the pages share,
// the running print job, the instrument dialogue with its stop flags, the
// writing of each page's coefficients into the instrument, the calibration
// records and the day log, the instrument read-outs and the Compare page, the
// Drift page and the fit graph of the active page. The window shows what this
// holds and passes the user's actions on.
#include <string>
#include <vector>

#include "terminal/calib/cal_host.h"
#include "terminal/calib/coefficients/coefficient_dialogue.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/drift/drift_page.h"
#include "terminal/calib/fit_graph/fit_graph.h"
#include "terminal/calib/print_job.h"
#include "terminal/calib/readout/cal_readout.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/comm/wake_to_menu.h"

class TCalRawLogic {
public:
    enum Page { TemperaturePage = 0, ConductivityPage = 1, ComparePage = 2, DriftPage = 3 };

    TCalRawLogic(kvcomm::TQrObjComm& instComm, kvcomm::InstrumentTerminal& terminal);

    TThermistorPage Temperature;
    TConductivityPage Conductivity;
    TDriftPage Drift;
    kvcomm::TInstrumentDialogue Dialogue;
    TCoefficientDialogue Coefficients;
    TCalPrintJob PrintJob;
    TCalHost Host;
    std::string InstrumentNumber;
    TCalReadout Readout;
    int ActivePage = TemperaturePage;

    // The dialog is shown, changes its page, closes.
    void FormShow();
    void PageChange(int page);
    void FormClose();

    // "Calc+Print" of a page: the test pad, and when it gave a value one
    // line in the running print job (opened with the page's heading).
    // True when a line was added.
    bool PrintTemperature();
    bool PrintConductivity();

    // "Write" of a page: the coefficients into the instrument, or the reason
    // why not (a failed fit is never written). `nominal`: the nominal
    // thermistor coefficients instead.
    TWriteOutcome WriteTemperature(bool nominal);
    TWriteOutcome WriteConductivity();

    // The conductivity page's hidden test data: four conductivity and eight
    // thermistor points, both pages fitted.
    void FillExampleData();

    // What the graph window shows for the active page.
    TFitGraph FitGraph();

    // "Inst file" of the Temperature or Conductivity page: saves the page's
    // calibration record (the file asked for), or loads one into the page.
    // Errors and what a record could not give are told to the user; a record
    // without points is told as such and changes nothing. Loading is true
    // when the record set the instrument number.
    void SaveRecord(int page);
    bool LoadRecord(int page);
    // "Day file": the active page's points and coefficients added to the
    // day log; the user is told where (or why not).
    void DayFile();

    // The Drift page's file buttons and Write. Loading is true when the file
    // name set the instrument number; a file without a reading is told as
    // such and changes nothing.
    void SaveDrift();
    bool LoadDrift();
    TWriteOutcome WriteDrift() { return Drift.Write(Coefficients); }

private:
    kvdata::TDateTime now() const;
    std::string dataFolder() const;
    void setDataFolder(const std::string& path);
    TWriteOutcome write(const std::vector<std::string>& names, const std::vector<long double>& values);
};
