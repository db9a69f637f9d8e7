// The texts of the quick guide's topics. They are written here with plain
// line ends and handed out with CR LF.
#include "extension/import/quick_guide.h"

#include "extension/import/vyt_text.h"

#include <array>
#include <utility>

namespace vyt {

namespace {

// One topic as it is written in the source. Both members point at string literals, which live for
// the whole program, so kTopics owns no memory. guideTopics turns each Source into a GuideTopic
// once, converting the title and the text to UTF-16.
struct Source {
    // guideTopicIndex compares the widened title with the caller's title, exact to the letter
    // case, and falls back to topic 0 when nothing matches. Renaming a title here therefore sends
    // every caller that still passes the old title to "Start here". Titles should also stay
    // distinct, because the lookup returns the first match.
    const char* title;
    // Line ends must be a bare "\n". crlf puts a '\r' before every '\n' it meets, so a text that
    // already holds "\r\n" would come out as "\r\r\n". The line breaks inside each raw literal
    // below are these "\n" characters, and blank lines between paragraphs become CR LF CR LF.
    const char* text;  // UTF-8, "\n" between lines
};

// The array is sized by kGuideTopicCount, so more initialisers than that do not compile, and
// guideTopics hands the entries out in this order. Index 0 is the topic guideTopicIndex answers
// for an unknown or empty title, so "Start here" must stay first. Adding or removing a topic means
// changing kGuideTopicCount in quick_guide.h along with this list.
const std::array<Source, kGuideTopicCount> kTopics = {{
    {"Start here", R"(Welcome to MEVO Orvane (VYT).

The terminal page is the starting point. From here you either work with an instrument or with data that is already saved on this computer.

Work with an instrument
1. Connect the instrument or logger and press Detect. Accept the port and speed that detection found.
2. Download reads the stored measurements and saves them.
3. Interval sets how often a logger samples; TIME/DATE sets its clock from this computer.

Work with saved data
- File > Open opens a KV5 dataset with its companion files.
- File > Import CSV/TXT turns a logger text or CSV file into a new KV5 dataset.
- Convert adds derived quantities (salinity, depth, density, sound velocity, oxygen units) to a logger file. The result can be exported with all fields or imported as a KV5 dataset.
- Merge joins logger files that were recorded at the same moments, row by row by their timestamps.

Back to the terminal
Lists, tables and graphs replace the terminal page. View > Instrument brings the terminal back.

Choosing calculation methods
Convert asks page by page how each field is treated. Every page has a Quick guide button that opens the topic for that field. When your results are to be compared with earlier surveys, choose the methods those surveys used (see "System evaluation" and "TEOS-10 and other choices").)"},

    {"Detect and terminal", R"(Connecting
Connect the instrument's cable (or the USB serial adapter) before you press Detect. Loggers must be switched on.

Detect
Detect tries every serial port at the usual speeds and parities and lists what answers on each port. Select the line of your instrument and accept it with OK. The port, speed and parity are then set for the instrument link and opened. The COM port is remembered for the next start.

The terminal
Click in the terminal area and type instrument commands; each key is sent to the instrument at once and its answers appear in the terminal. The instrument's own manual lists its commands.

When nothing is found
- Check the cable, the plugs and the instrument's power or batteries.
- Make sure no other program uses the port.
- A sleeping instrument may need a key press or a few seconds to wake; press Detect again.
- A USB serial adapter must be plugged in before Detect; a new adapter gets the next free COM number.

Grey buttons
Download, Interval and TIME/DATE stay grey until an instrument or logger has been detected on the open instrument link, and while another operation uses that link.)"},

    {"Download and save text", R"(Download
Press Download after Detect has found the instrument.

KV500 instruments
The stored series are read over the serial link. At the end you may mask bad values; then choose where to save the measurements. They are saved as a KV5 dataset (with its companion files), and older files of the same name are kept as backups.

RTA370 and MEVO410 loggers
These loggers keep their measurements as files on their own USB disk. Download asks the logger to refresh its disk: the program answers the logger's question and tells you when the refresh starts ("Performing refresh of disks"). The logger then shows its disk to this computer over USB, and you open its files with Convert or File > Import CSV/TXT, or copy them.
If the logger is still logging, it refuses: stop logging, wait for the current sample to finish and press Download again. If no answer comes, look at the terminal for the logger's response.

Save text
Save text saves the text of the terminal, as it is shown, to a text file of your choice. Use it to keep a record of a dialogue with the instrument.)"},

    {"Open and import files", R"(KV5 datasets
A KV5 dataset is one base name with several files: the KV5 file itself (header and measurements) and its companions RF2 (the series), OX2 (oxygen), OP2 (optional channels), GP2 (positions) and INI (settings of the dataset). A dataset imported from a logger file also has a KF5 side file. Keep all of them together in one folder when you copy or move a dataset.

File > Open
Opens a KV5 dataset with its companions.

File > Import CSV/TXT
Turns a logger text or CSV file with DATE and TIME columns into a new KV5 dataset and opens it. Fields the KV5 format has a place for (salinity, temperature, pressure, oxygen, two optional channels) are stored in it; the KF5 side file keeps every field of the logger file, so the list and the multigraph can show them all. The KF5 belongs to its KV5: if the KV5 is changed by another program, the KF5 no longer matches and the dataset opens as an ordinary one.

Convert and Import to KV5
Convert adds derived quantities first; Import to KV5 in its result window then saves the converted fields as a KV5 dataset with its KF5 in the same way.

File > Close file
Closes the open dataset.)"},

    {"Convert and export", R"(The Convert steps
1. Press Convert (or File > Convert CSV/TXT) and choose a logger text or CSV file. The file itself is never changed.
2. If a file of the same instrument type and column layout was converted before, you are asked whether to reuse those choices:
   Yes - reuse them; the review page opens directly.
   No - go through each column with Next.
   Cancel - stop this conversion.
   A GPS position and any missing temperature, salinity or air pressure are asked for again when they are needed.
3. One page per sensor field: choose the method or unit, and whether the original column is kept.
4. The last page reviews the supporting values (missing temperature or salinity, air pressure, position) and the calculation conventions. Convert runs the conversion; long files show their progress and can be cancelled.

The result window
The converted table is listed with a plot of its fields.
- Export all fields writes every field, with notes on the methods and supplied values, to a new text file.
- Import to KV5 saves the result as a KV5 dataset with its KF5 side file and opens it.

Your choices are remembered for the next file of the same layout.

File > Export
The exports of the File menu work on the KV5 dataset that is open.)"},

    {"Merge files", R"(Merging joins files that were recorded at the same moments: every row of a main file gets the nearest-in-time row of one or two additional files.

1. Master file: the main file. Its rows and timestamps are kept as they are.
2. Folder: a folder with the additional CSV/TXT files (the master may be in it; it is left out).
3. Time tolerance: from 0.0 to 10.0 seconds. Rows further apart than this are not paired.
4. Scan folder: every CSV/TXT file of the folder is read and compared; the list shows each file that has at least one row within the tolerance, with its first and last measurement, how many master rows it matches and the largest time difference. Unreadable or unsupported files are listed below it with the reason. Cancel scan stops a long scan.
5. Check one or two files.
6. Options: "Include date/time from merged files" keeps the additional files' own date and time columns (M1_, M2_); "Add '-' separator column between files" adds a column of "-" before each file's columns.
7. Merge files: choose a new file name. Existing files are never overwritten. Each added file also gets a column M1_Delta_seconds (or M2_...) with its time difference to the master row; rows without a partner stay empty.

Clocks
Times are used exactly as recorded; no time-zone or summer-time conversion is made. Set the clocks of all loggers from the same computer in the same way (both in local time, or both in GMT) before they record, or the rows will not pair.)"},

    {"Lists, graphs and print", R"(List
View > List (or the List button) shows the measurements of the open dataset as a table, one line per measurement.

Tables
Tables show the measurements at standard depths.

Graph
The Time and Depth buttons draw the quantities against time or against depth. The Graph menu draws one quantity at a time.

Multigraph
Multigraph shows several quantities on one chart, each with its own axis; check the quantities to show. For imported data (a KV5 dataset with its KF5 side file) the multigraph offers field selectors for up to ten channels, so every field of the logger file can be drawn.

Range and scaling
Set range chooses which measurements are shown. Axes are scaled to the data; manual scaling fixes them.

Page setup and printing
Page setup chooses the printer, paper and margins; Print prints the list or the graph that is shown.)"},

    {"Interval and TIME/DATE", R"(Detect first
Interval and TIME/DATE talk to the logger on the instrument link, so Detect must have found it.

Interval
Choose how often the logger samples. The MEVO410 surface logger keeps its interval in the file config/system.ini on its USB disk; the program may ask you to show it that file.

TIME/DATE
Sets the logger's clock from this computer's clock, either in local time (LT) or in GMT. Choose one convention and keep to it for all loggers whose files will be merged.

Logging may stop
Changing the interval or the clock may stop the logger's logging. Check the logger's state in the terminal afterwards and start logging again if needed.)"},

    {"Setup and Help", R"(Setup
Setup opens the communication parameters with six tabs:
- Serial port: the instrument port, speed and parity, the auxiliary port (GPS input, sonar output) and the reference instrument's port. Detect on this tab finds the instrument.
- LX350 files: how files from the LX350 communication unit are named and where they are saved.
- Modem: modem type and initialisation strings for calling remote stations.
- e-mail: the mail server, sender, recipients and subject of alert and data mails.
- Options: adapting the instrument window to a slow computer.
- Calc values: calculated values on screen, the barometric pressure and the salinity used when the instrument has none, and the chart datum.

Help
- Help > Quick guide opens this guide.
- Help > About shows the program's version.
- Help > Update software checks for a newer version. No internet connection is made until you press Check now; Later closes the window. At start-up the program offers this window once; tick "Do not check for updates at startup" to stop that reminder.)"},

    {"System evaluation", R"(What a CTD measures
A CTD measures conductivity (C), temperature (T) and pressure (P). Salinity, density, depth and sound velocity are calculated from these three. An STD instrument stores salinity calculated inside the instrument instead of conductivity.

The three systems in brief
- PSS-78, the Practical Salinity Scale 1978, defines Practical Salinity from the conductivity ratio, temperature and pressure. It is still the salinity that is measured, stored and reported.
- EOS-80, the international equation of state of seawater 1980 (with the UNESCO 1983 algorithms), gives density, depth, sound velocity and other properties from Practical Salinity, temperature and pressure.
- TEOS-10, the thermodynamic equation of seawater 2010, uses Absolute Salinity (g/kg) and Conservative Temperature, and derives every thermodynamic property from one Gibbs function.

Choosing methods
Differences between the methods are small but larger than the accuracy of a good CTD. When results are compared with earlier surveys, choose the same methods those surveys used, and state the methods with the data.

Fjords and layered water
In fjords a fresh surface layer lies over salt water, and density changes strongly over a few metres. Depth calculated from a profile (integrating the measured density) then differs from the fixed-position formula; see "Depth: modes and fjords".

Recommendation
Record C, T and P. From them every method can be applied again later; a salinity stored alone cannot be recalculated.)"},

    {"Conversions and formulas", R"(Using Convert
Convert shows one page per field of the file. Work through them in order; Back returns to a page without losing what you chose. The Quick guide button on each page opens the matching topic.

Keeping original fields
Each field page has a check box "Keep original ... values". Keep the originals unless you have a reason not to: a derived value can always be calculated again from them.

What the export records
The exported file starts with notes that name the method of every calculated column and the values you supplied (missing temperature or salinity, air pressure, position). Keep the exported file with its notes.

Symbols and units
C   conductivity, mS/cm
T   temperature, °C
P   sea pressure, dbar (0 at the sea surface)
S   Practical Salinity (PSS-78), no unit
SA  Absolute Salinity (TEOS-10), g/kg
AP  air pressure, hPa (= mbar))"},

    {"Conductivity and salinity", R"(Conductivity and salinity
Conductivity (C, mS/cm) is measured. Practical Salinity (S = SP, PSS-78) is calculated from C, T and P and has no unit. Absolute Salinity (SA, TEOS-10) is the mass of dissolved material per kilogram of seawater, in g/kg: a different quantity, stored in its own column.

The three salinity methods
- C to S - original VYT PSS-78: the PSS-78 equations as this program has always used them, with the temperature as recorded.
- C to SP - GSW PSS-78 with modified Hill below SP=2: the TEOS-10 library's PSS-78, extended to very fresh water.
- C to SP and SA - GSW PSS-78 / TEOS-10: also adds Absolute Salinity.

Reference composition and atlas
With reference composition SA = SR = S × 35.16504 / 35. The GSW atlas adds a small regional anomaly that depends on position and pressure; it needs the actual GPS position.

Worked example
C = 30.000 mS/cm, T = 10.000 °C, P = 100.00 dbar gives S = 26.82415 with the VYT PSS-78 method (the temperature taken as IPTS-68). The GSW method, which reads T as ITS-90, gives 26.82237.
S = 35 corresponds to a Reference Salinity of 35.16504 g/kg.

CTD rather than STD
Record conductivity (CTD) rather than salinity calculated in the instrument (STD): only from C, T and P can salinity be recalculated with another method.)"},

    {"Temperature", R"(How temperature is measured
The sensor is a resistance (a platinum resistor or a thermistor). Its calibration turns resistance into temperature, often with the Steinhart-Hart equation: 1/T = A + B ln(R) + C (ln(R))^3, T in kelvin.

The 273.16 / 273.15 offset
Kelvin is turned into Celsius by subtracting 273.15. Some older calibrations subtracted 273.16, which makes every temperature 0.01 °C lower. A reported temperature is already calibrated; changing the constant needs the original resistance and coefficients.

Choosing the scale
Modern instruments report ITS-90; older instruments and calibrations IPTS-68. The older equations (PSS-78, EOS-80) expect IPTS-68; TEOS-10 expects ITS-90. Tell Convert which scale your file uses, and it converts where a method needs the other scale.
T68 = 1.00024 × T90, so 10.000 °C ITS-90 is 10.0024 °C IPTS-68.

Fahrenheit
F = 1.8 × C + 32; 10 °C is 50 °F.)"},

    {"Pressure and air pressure", R"(Sea pressure
P is sea pressure in dbar: the pressure of the water above the sensor, 0 at the surface. 1 dbar of seawater is close to 1 m of depth.

Air pressure
AP is the air pressure in hPa, which is the same as mbar. The VYT oxygen conversion uses it for oxygen saturation. A logger file may carry it in a comment line (AP followed by the value); otherwise Convert asks for it.

Units
1 dbar = 0.1 bar = 10000 Pa.
16.72 dbar = 167200 Pa.

Absolute pressure
GSW functions use sea pressure. An instrument that records absolute pressure must be corrected: sea pressure = absolute pressure - 10.1325 dbar (one standard atmosphere).)"},

    {"Depth: modes and fjords", R"(The depth choices of the pressure page
- Keep pressure P (no depth calculation).
- VYT fixed position, EOS-80 density: depth = 10000 × P / (density × gravity), with P in dbar, the EOS-80 in-situ density in kg/m3 and gravity at the latitude.
- UNESCO 1983, pressure and latitude: the standard ocean formula, for water close to S = 35, T = 0 °C.
- VYT-style profiling, EOS-80 endpoint layers: the cast is integrated layer by layer with the density measured at the layer ends.
- GSW reference ocean (pressure and latitude): the TEOS-10 formula for a standard ocean.
- TEOS-10 profile integration (trapezoid layers): as the profiling method, with TEOS-10 density.

Fjords
In layered water (fresh water over salt water) the measured density differs from the standard ocean, and the profile methods give the better depth. They need one continuous cast per file; choose whether it is read from the first measurement (downcast) or from the last (upcast).

Worked example
S = 32.539, T = 7.773 °C, P = 16.72 dbar, latitude 45.50837 degrees:
- fixed position: 16.626 m
- UNESCO 1983: 16.583 m)"},

    {"Density and Sigma T", R"(Choosing the density
The derived seawater page offers:
- EOS-80 in-situ density anomaly (original VYT): density at the measured pressure, minus 1000 kg/m3.
- EOS-80 Sigma T (at zero sea pressure): density the water would have at the surface, minus 1000 kg/m3.
- Older KV500W S/T density anomaly: the option of older KV500W instruments, from S and T only.
- TEOS-10 exact density and potential density anomaly sigma0.

In-situ density, Sigma T and sigma0
In-situ density includes the compression by the water above. Sigma T removes it, so water masses can be compared. sigma0 is the TEOS-10 potential density anomaly referred to the surface.

The density output does not change the depth method: the fixed-position and VYT profile depths always use EOS-80 in-situ density.

Worked example
For the example water (S = 32.539, T = 7.773 °C, P = 16.72 dbar): in-situ density 1025.451 kg/m3, Sigma T 25.374 kg/m3.)"},

    {"Sound velocity", R"(The five sound-speed methods
- Original VYT / UNESCO-family: the equation this program has always used.
- TEOS-10 exact Gibbs: from the TEOS-10 Gibbs function.
- Mackenzie 1981: a simple nine-term equation in depth, temperature and salinity.
- Del Grosso 1974: developed for ocean water.
- NPL / Leroy 2008: a simple equation in depth, temperature, salinity and latitude.
Mackenzie and NPL use depth: the selected depth method, or UNESCO depth when pressure is kept.

Ranges are checked
Every equation is valid only within its ranges of temperature, salinity and pressure or depth. Every row is checked; a row outside the ranges stops the conversion with a message that names the method, and another method has to be chosen for that water.

Worked example
For the example water (S = 32.539, T = 7.773 °C, P = 16.72 dbar) the VYT method gives 1478.827 m/s.

Further reading
A guide to the sound-speed equations and their ranges:
http://resource.npl.co.uk/acoustics/techguides/soundseawater/)"},

    {"Oxygen: saturation and units", R"(Saturation
OX (the oxygen sensor of the instrument) and OxR (a RINKO sensor) are recorded as percent saturation: 100 % is the amount of oxygen water holds in equilibrium with air.

Units offered
mg/L, mL/L, micromol/L and micromol/kg, alone or together.

Solubility models
- Original VYT: from temperature, salinity and the air pressure (AP) of the file or the one you enter.
- GSW Garcia-Gordon: the TEOS-10 solubility at equilibrium with one standard atmosphere (1013.25 hPa), from potential temperature; a mass-based value that TEOS-10 in-situ density turns into per-litre units. The file's air pressure is not applied.
The two agree closely near 1013.25 hPa; compare them only at the same pressure.

Worked example
T = 10 °C, S = 35, AP = 1013.25 hPa, VYT method:
100 % = 9.02426 mg/L
50 % = 4.51213 mg/L
mL/L = mg/L × 22.391 / 31.998, so 50 % is about 3.1574 mL/L.)"},

    {"Oxygen: deep water and alternatives", R"(Sensor pressure correction
Oxygen sensors read lower under pressure. That correction belongs to the sensor and its calibration and is separate from the air pressure used for saturation; the unit conversion here does not replace it.

Response time
Oxygen sensors respond more slowly than temperature and conductivity sensors. Lower the instrument slowly through strong gradients, or compare the downcast with the upcast.

Reference samples
Check the sensor against water samples analysed by titration (Winkler), taken at the depths of the cast.

Consistent conventions
Keep the same unit and the same solubility model for a whole survey, and state them with the data.

Further reading
The TEOS-10 oxygen solubility function:
https://www.teos-10.org/pubs/gsw/html/gsw_O2sol.html)"},

    {"Turbidity: FTU, NTU and FNU", R"(OT is kept in FTU
Turbidity (OT) is recorded in FTU, formazin turbidity units, as the sensor is calibrated.

No fixed factor
NTU (white light at 90 degrees) and FNU (infrared light at 90 degrees) are measured with other optical arrangements. There is no fixed factor between FTU and NTU or FNU: renaming the unit needs a description of the sensor's optical method from its maker.

Example
OT = 1.08 stays 1.08 FTU.)"},

    {"Fluorescence", R"(OF is kept in ug/L
Fluorescence (OF) is recorded in ug/L as the sensor reports it, without scaling.

Chlorophyll
How fluorescence relates to chlorophyll depends on the calibration, on the algae present and on their light history (daylight lowers fluorescence near the surface). Recalibration needs the sensor's raw data and coefficients.

Example
5.67 ug/L stays 5.67 ug/L.)"},

    {"PAR and light units", R"(Photon units
PAR is counted in photons: 1 microeinstein = 1 micromole of photons.

Area units
- uEinstein/(m2*s): the number stays as it is (multiply by 1).
- uEinstein/(cm2*s): multiply by 10000; 0.05 per cm2 becomes 500 per m2.
Convert asks for the source area unit; a typical reading does not show which unit a sensor uses.

Watts
W/m2 measures energy, not photons; turning one into the other needs the spectrum of the light.)"},

    {"RTA370 measurement chain", R"(Analog sensors
The RTA370 logger measures calibrated analog voltages from its sensors. A sensor's value comes from the sensor's calibration and the logger's voltage calibration together; keep both certificates.

Illustrative example
A sensor calibrated as value = -10 + 0.05 × mV reads 40 units at 1000 mV.

CTD values
Values that a CTD connected to the logger supplies are stored as the CTD supplied them; they are already calibrated by the CTD.)"},

    {"TEOS-10 and other choices", R"(Roles of the three systems
- PSS-78: Practical Salinity from conductivity; still the salinity to store and report.
- EOS-80: the older equation of state (in-situ density, Sigma T, UNESCO depth and sound velocity) from Practical Salinity.
- TEOS-10: Absolute Salinity and Conservative Temperature, and every thermodynamic property from one Gibbs function.

The five steps in Convert
1. Temperature scale: tell which scale the file uses (ITS-90 for modern instruments).
2. Salinity: keep S, or calculate it from C.
3. Composition: reference composition or the geographic atlas for Absolute Salinity.
4. Depth: choose the depth method, and the position where it needs one.
5. Derived properties: density, sound velocity and oxygen units.

Reference composition against the atlas
With reference composition SA = S × 35.16504 / 35. The geographic atlas adds the regional Absolute Salinity anomaly at the actual position and pressure; it requires the GPS position.)"},

    {"Further reading", R"(PSS-78, Practical Salinity from conductivity:
https://www.teos-10.org/pubs/gsw/html/gsw_SP_from_C.html

UNESCO algorithms (EOS-80, UNESCO technical paper 44):
https://www.teos-10.org/preteos10_software/unesco_44.html

TEOS-10, the thermodynamic equation of seawater:
https://www.teos-10.org/

Oxygen solubility:
https://www.teos-10.org/pubs/gsw/html/gsw_O2sol.html

Sound speed in seawater:
http://resource.npl.co.uk/acoustics/techguides/soundseawater/

Your instrument
Use the instrument's calibration certificate and its manual for its ranges, coefficients and commands.)"},

    {"GSW licence", R"(The TEOS-10 functions of MEVO Orvane (VYT) are its own implementation of the published TEOS-10 equations, checked against the check values of the Gibbs SeaWater (GSW) Oceanographic Toolbox. The Absolute Salinity Anomaly Ratio atlas data that it carries was generated from the GSW Oceanographic Toolbox and is distributed under that toolbox's licence:

Licence for the use of the Gibbs SeaWater (GSW) Oceanographic Toolbox

Copyright (c) 2011, SCOR/IAPSO WG127 (Scientific Committee on Oceanic Research/
International Association for the Physical Sciences of the Oceans, Working Group 127).

All rights reserved.

Redistribution and use, in source and binary forms, without modification, is permitted
provided that the following conditions are met:

• Redistributions of source code must retain the above copyright notice, this list
  of conditions and the following disclaimer.

• Redistributions in binary form must reproduce the above copyright notice, this
  list of conditions and the following disclaimer in the documentation and/or other
  materials provided with the distribution.

• Neither the name of SCOR/IAPSO WG127 nor the names of its contributors may be used
  to endorse or promote products derived from this software without specific prior
  written permission.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS" AND ANY
EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES
OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT
SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT,
INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED
TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR
BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN
ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH
DAMAGE.

The software is available from http://www.TEOS-10.org)"},
}};

// Builds a GuideTopic text from a UTF-8 source text. The whole string is first widened to UTF-16,
// and then each code unit is copied with a '\r' inserted before every '\n'. For example, "A\nB" (3
// units) becomes "A\r\nB" (4 units), and "\n\n" becomes "\r\n\r\n". The scan works on UTF-16 code
// units, and '\n' can never be half of a surrogate pair, so no character is split.
std::u16string crlf(const char* utf8)
{
    // The text is widened with CodePage::Utf8 because Source's texts are UTF-8. They include
    // characters outside ASCII, such as the degree sign, the multiplication sign and bullets. The
    // line ends are added only after widening, so the inserted '\r' is a UTF-16 unit like the rest
    // of the string.
    std::u16string text = wide(utf8, CodePage::Utf8);
    // This is a separate output string rather than in-place insertion. Inserting into `text` would
    // shift the rest of the string at each line end, while appending to `out` keeps the pass
    // linear in the text's length.
    std::u16string out;
    // The reservation allows one extra unit per 16 units of input, a guess at how often line ends
    // occur. A 1600-unit text reserves 1700 units. Texts with more line ends than that only make
    // `out` grow by the usual reallocation, so the figure affects speed, never the result.
    out.reserve(text.size() + text.size() / 16);
    // Every unit of `text` is copied exactly once. The only change is the extra '\r', so the
    // output length equals the input length plus the number of '\n' units.
    for (char16_t c : text) {
        // Only a '\n' triggers an insert. A lone '\r' in a source text is copied unchanged, and
        // the '\n' itself is still appended just below, so the pair comes out in the order CR then
        // LF.
        if (c == u'\n')
            out += u'\r';
        // This append runs for every unit, including the '\n' just preceded by '\r'. The '\n' is
        // therefore kept, not replaced.
        out += c;
    }
    // An empty source text gives an empty result, because the loop never runs.
    return out;
}

} // namespace

// Builds the topic list on the first call and returns that same vector on every later call. The
// static is initialised only once, even when the first calls come from several threads at the same
// moment; the language guarantees this for function-local statics. References and indices taken
// from the vector stay valid for the rest of the program, because nothing changes it after it is
// built.
const std::vector<GuideTopic>& guideTopics()
{
    // The lambda is invoked at once. This lets the list be filled in a loop while `topics` itself
    // stays const, so no caller can change the shared list through a cast-free path.
    static const std::vector<GuideTopic> topics = [] {
        // `t` is a local vector that the lambda fills and then returns. Its result becomes the
        // static `topics`, so the conversion work below happens only on the first call.
        std::vector<GuideTopic> t;
        // Reserving kTopics.size(), that is kGuideTopicCount (26), gives the vector its single
        // allocation before the loop pushes the entries.
        t.reserve(kTopics.size());
        // Sources are converted in array order, so topic i of guideTopics is entry i of kTopics.
        // guideTopicIndex's indices and its fallback to 0 rely on this. The title is only widened,
        // with no line-end change, since titles hold no "\n".
        for (const Source& s : kTopics)
            t.push_back({wide(s.title, CodePage::Utf8), crlf(s.text)});
        // The finished vector is returned by value from the lambda and becomes the static
        // `topics`. Any conversion cost is paid here once, not on each guideTopics call.
        return t;
    }();
    // The vector is returned by reference to the static, so callers must not expect a fresh copy.
    // guideTopicIndex, for one, walks this same vector each time it is called.
    return topics;
}

} // namespace vyt
