#pragma once
// The live sonar and echo-sounder output: while the main window's sonar
// output is on, every measurement received live (records of a log read-out,
// letter-tagged lines of the terminal) is formatted in the chosen line format
// and written to the auxiliary link. It belongs to the download dialog, which
// keeps the sonar format and the last values read from terminal lines.
//
// Live output never holds up the instrument: while more than 30 bytes wait on
// the instrument link a measurement is skipped, not queued.
#include <functional>
#include <string>

#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/sonar/sonar_format.h"

namespace kvcomm {

// Bytes waiting on the instrument link above which live output is skipped.
constexpr int SonarMaxWaitingBytes = 30;

// The position an S01 sentence carries, in degrees (a latitude of -91 or
// below, a longitude of -181 or below, is missing).
struct TSonarPosition {
    double Latitude = -999;
    double Longitude = -999;
};

class TSonarOutput {
public:
    TSonarOutput() { ClearTerminalValues(); }

    // The line format (TSonarLineFormat; other values send nothing).
    int SonarFormat = 0;
    // The instrument link (its input backlog) and the auxiliary link (where
    // live output goes); either may be absent.
    TQrObjComm* InstComm = nullptr;
    TQrObjComm* AuxComm = nullptr;
    // Source and destination ids, depth decimals, times (0: now).
    std::function<TSonarLineContext()> Context;
    // The GPS panel's position for the S01 sentence; false when positions
    // are not used (the sentence then has four empty fields).
    std::function<bool(TSonarPosition&)> Position;

    // The last values read from live terminal lines (-999: none yet).
    double TermS = -999, TermC = -999, TermT = -999, TermP = -999, TermSV = -999;
    void ClearTerminalValues();

    // One measurement: Text gets the formatted text; when Live it is also
    // written to the auxiliary link (format 7 wrapped in its S01 sentence).
    void SonarOutput(const std::string& Line, bool Live, double S, double C, double T, double Depth, double SV,
                     std::string& Text);
    void SendSonarLine(const std::string& Line, std::string& Text, double S, double C, double T, double Depth,
                       double SV)
    {
        SonarOutput(Line, true, S, C, T, Depth, SV, Text);
    }
    void FormatSonarLine(const std::string& Line, std::string& Text, double S, double C, double T, double Depth,
                         double SV)
    {
        SonarOutput(Line, false, S, C, T, Depth, SV, Text);
    }

    // One live terminal line ("N..." or "P..."): its tagged values update the
    // terminal values; salinity and sound velocity are derived when the line
    // lacks them; the measurement is sent. A line whose pressure or sound
    // velocity cannot be read sends nothing.
    void SonarFromTerminalLine(const std::string& Line);

    // The S01 sentence of one profile line as the live output sends it.
    std::string S01Sentence(const std::string& Line, const std::string& Body) const;

private:
    TSonarLineContext context() const;
};

} // namespace kvcomm
