#pragma once
// The calibration dialog "Calibrate from raw data" without its widgets: the
// Temperature and Conductivity pages, the instrument number the pages share,
// the running print job, the instrument dialogue with its stop flags, and the
// writing of each page's coefficients into the instrument. The window shows
// what this holds and passes the user's actions on.
#include <string>
#include <vector>

#include "terminal/calib/coefficients/coefficient_dialogue.h"
#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/raw_data/print_job.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/calib/wake_to_menu.h"

class TCalRawLogic {
public:
    enum Page { TemperaturePage = 0, ConductivityPage = 1, ComparePage = 2, DriftPage = 3 };

    TCalRawLogic(TQrObjComm& instComm, InstrumentTerminal& terminal);

    TThermistorPage Temperature;
    TConductivityPage Conductivity;
    TInstrumentDialogue Dialogue;
    TCoefficientDialogue Coefficients;
    TCalPrintJob PrintJob;
    std::string InstrumentNumber;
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
    // why not. `nominal`: the nominal thermistor coefficients instead.
    TWriteOutcome WriteTemperature(bool nominal);
    TWriteOutcome WriteConductivity();

    // The conductivity page's hidden test data: four conductivity and eight
    // thermistor points, both pages fitted.
    void FillExampleData();

private:
    TWriteOutcome write(const std::vector<std::string>& names, const std::vector<long double>& values);
};
