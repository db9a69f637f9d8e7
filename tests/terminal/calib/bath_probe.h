#pragma once
// A simulated probe for the bath read-outs of the calibration dialog: at its
// menu ("Menu:" answers a blank or "H"), "F" dumps a memory of a short first
// series and then one bath series, a blank after the dump brings the menu
// back and ESC stops the dump.
#include <cstdio>
#include <string>

namespace caltest {

// One data line of a bath read-out.
inline std::string record(int n, double c)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "N%04d S35.000 C%.3f T15.000 P1.00 c1500.00", n, c);
    return buf;
}

// A probe at its menu ("Menu:" answers a blank) whose memory holds a short
// first series and then the bath series: `first` + step*k for k = 1..40, two
// readings in air, `second` + step*k for k = 1..35, one reading in air.
inline std::string bathProbe(int instrument, double first, double second, double step, double air)
{
    std::string dump = "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\n"
                       "SCTDc " + std::to_string(instrument) + " AP 1013.25\n";
    int n = 0;
    for (int k = 1; k <= 3; ++k)
        dump += record(++n, first) + "\n";
    dump += "DATE 24-03-06 TIME 08:30:00 INTERVAL 1S\nSCTDc " + std::to_string(instrument) + "\n";
    for (int k = 1; k <= 40; ++k)
        dump += record(++n, first + step * k) + "\n";
    for (int k = 1; k <= 2; ++k)
        dump += record(++n, air) + "\n";
    for (int k = 1; k <= 35; ++k)
        dump += record(++n, second + step * k) + "\n";
    dump += record(++n, air) + "\nEND OF DATA\n";
    return "instrument \"KV500\"\nserial 9600 8N1\nstart menu\n"
           "state menu\n"
           "  key \" Hh\" say \"Menu:\\r\\n\"\n"
           "  key \"F\" send dump goto dumped\n"
           "state dumped\n"
           "  key \" \" say \"Menu:\\r\\n\" goto menu\n"
           "  key \"\\e\" flush goto menu\n"
           "text dump\n" +
           dump + "end\n";
}

} // namespace caltest
