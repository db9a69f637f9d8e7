#pragma once
// Calibration of an optical oxygen sensor (RINKO type) on one of the
// instrument's optional channels, without the dialog's widgets. The
// instrument turns the sensor's raw reading into saturation (%) with four
// coefficients from its menu: AO, BO, CO, DO for the sensor on "Opt1", EO, FO,
// GO, HO on "Opt2".
//  - Recalibrate: the sensor held in free air shows some saturation; the
//    offset and slope are read from the instrument, divided by that reading
//    (and by 1.01 indoors) so that free air becomes 100 % (101 % indoors), and
//    written back with the third and fourth coefficient set to 0.
//  - Factory reset: writes 0, 0.08, 0, 0.
// The conversations use the calibration dialog's coefficient dialogue (its
// wake-up, SendAndExpect, typing and the asked name and value) with their own
// loops, and hold the instrument link while they run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "terminal/calib/coefficients/coefficient_dialogue.h"

class TRinkoCalLogic {
public:
    explicit TRinkoCalLogic(TCoefficientDialogue& dialogue);

    // "Opt1" (0) or "Opt2" (1, the start choice).
    int Channel = 1;
    bool Indoor = false;
    // The saturation typed for the free-air reading, in %.
    std::string MeasuredOx;
    // The status bar's text.
    std::string Status;
    // Set when the dialog closes; the conversations end at their next turn.
    bool DialogClosed = false;

    // The four names of the chosen channel, in the order of their meaning
    // (offset, slope, third, fourth).
    std::vector<std::string> ChannelNames() const;

    void FormShow() { DialogClosed = false; }
    void FormClose();

    // Brings the instrument to its coefficient pages ("W", "P"; woken first
    // when they do not come).
    void EnterOxygenMenu();
    // The coefficients of the chosen channel as name=value lines, in the
    // order the instrument asked for them; fewer than four when some were not
    // read (the status then starts with "Error: " and says why).
    std::vector<std::string> ReadOxygenCoefficients();
    // Writes the values of the named coefficients; true when every name was
    // asked, the instrument answered after every value typed, and the
    // back-up question came (otherwise the status says why).
    bool WriteOxygenCoefficients(const std::vector<std::string>& Names, const std::vector<std::string>& Values,
                                 bool SaveToBackup);
    // The buttons.
    void Recalibrate();
    void FactoryReset();

    // Told whenever the status changes (the window shows it while the
    // conversation runs).
    std::function<void()> Changed;

    TCoefficientDialogue& C;
    kvcomm::TInstrumentDialogue& D;

private:
    void status(const std::string& text);
    // The status becomes "Error: " + what it said + ". " + reason.
    void fail(const std::string& reason);
    // Why the coefficient pages did not come: no line at all from the
    // instrument since `lastLineBefore`, or no pages.
    std::string unanswered(int64_t lastLineBefore) const;
    std::string portFailure() const;
    bool openPort();
    void setPrompts();
};
