/*
 * Builds the section export from the station list. The per-station dialog picks a set and a
 * measurement range through the global selection (MeasFileBase, the Sel* values, CurSeries). The
 * list dialog stores each accepted station as a TMyMember and narrows the sensors and optical
 * channels that all stations share. SectionFiles then reopens every station's files and builds the
 * data, summary and blanking texts. A station's record indexes and series therefore come from
 * whatever set was in memory when it was accepted, and its data rows keep only a depth profile
 * that always goes one way.
 */
#include "terminal/export/section_export.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/series_table.h"
#include "terminal/export/export_file.h"
#include "terminal/export/export_values.h"

using namespace kvdata;

const char* const TSurferDlgLogic::Headings[6] = {"St. no", "X pos", "File", "Start", "End", "Depth"};

namespace {

// RowText puts this after the number, X, first, last and depth pieces; the file name sits between
// TAB marks instead.
const char kRight = '\x0B';  // ends a right-aligned piece of a list row

// Parses through a long long and refuses values outside int32_t, so "3000000000" fails rather than
// wrapping; v is left untouched on failure.
bool integer(const std::string& text, int32_t& v)
{
    long long n = 0;
    if (!ParseTypedInteger(text, n) || n < INT32_MIN || n > INT32_MAX)
        return false;
    v = static_cast<int32_t>(n);
    return true;
}

// The greatest depth of the selection, once its statistics are computed.
double selectionMaxDepth()
{
    // Gives 0 when no set is loaded or the deepest index of the statistics is out of the store's
    // range, so "Auto" then shows depth 0.
    if (!RecordsLoaded || SelDeepestIndex < 0 || SelDeepestIndex >= StoredMeasCount())
        return 0;
    return RecordDepth(SelDeepestIndex);
}

// Rounds half away from zero: 120.5 m becomes "121".
std::string roundedText(double v) { return std::to_string(std::llround(v)); }

// Reads the set MeasFileBase into the store, keeping the selected series.
void readSet(bool keepSeries)
{
    // The series is saved first so that, after reopening, it is restored only when it still names
    // a series of the newly read set.
    const int32_t series = SelSeries;
    RecordsLoaded = false;
    OpenMeasFile();
    if (keepSeries && series >= 1 && series <= RefCount) {
        SelSeries = CurSeries = series;
    }
}

void fillMeasurementEdits(TSurferSelDlgLogic& sel)
{
    sel.EditFirst = std::to_string(SelFirstNumber);
    // Last number from first and count: first 10 with 5 selected gives 14.
    sel.EditLast = std::to_string(SelFirstNumber + SelCount - 1);
}

// Also bounded by MaxRefCount so that RefTable is never indexed past its size, whatever RefCount
// says.
bool validSeries(int32_t s) { return s >= 1 && s <= RefCount && s <= MaxRefCount; }

// A value as the data file writes it: Str(v:width:decimals), at most 10
// characters, blanks made "0" and a minus sign in front, then a blank.
std::string surferField(double v, int width, int decimals)
{
    std::string s = PadLeft(FormatFixed(v, decimals), width);
    // A field wider than 10 keeps its first 10 characters, so the low-order decimals are cut off.
    if (s.size() > 10)
        s.resize(10);
    return ZeroPad(s, 0) + " ";
}

// Width and decimals come from the parameter's descriptor.
std::string surferField(double v, const TParamDescriptor& d) { return surferField(v, d.Width, d.Decimals); }

// A station's files opened for reading its records.
struct TStationFiles {
    TMeasFile kv5;
    // Stays null for a station without oxygen; oxygenAt then gives the missing value.
    std::unique_ptr<FileReader> ox;  // with an oxygen sensor
    // Record count of the .KV5 file, used to clamp the station's index range.
    int32_t count = 0;
};

double oxygenAt(const std::unique_ptr<FileReader>& ox, int32_t index)
{
    float v = static_cast<float>(MissingValue);
    // The .OX2 file holds one 4-byte float per record at index*4, with the offset computed in 64
    // bits; a short read or a bad reader gives the missing value.
    if (!ox || !ox->ok() || ox->readAt(uint64_t(index) * 4, &v, 4) != 4)
        v = static_cast<float>(MissingValue);
    return v;
}

// One data row, or "" when a value the row writes is missing or cannot be
// computed: the contouring program takes every number as a value, so such a
// record is left out. A column the station has no sensor for is written as 0.
std::string surferRow(const TMeasRecord& r, double ox, int32_t index, int32_t x, bool allOp1, bool allOp2)
{
    const TParamDescriptor* P = ParamDescriptors;
    const double depth = ExportDepth(r.Press, r.Temp, r.Sal);
    // An absent sensor's column is 0 before the check, so only the sensors present can make the
    // row be left out.
    const double sal = HasSal ? r.Sal : 0.0;
    const double cond = HasCond ? r.Cond : 0.0;
    const double temp = HasTemp ? r.Temp : 0.0;
    const double sigma = HasDensity ? ExportSigma(r.Press, r.Temp, r.Sal) : 0.0;
    const double sv = HasSoundVel ? r.SoundVel : 0.0;
    if (!AllPresent({depth, sal, cond, temp, sigma, sv}))
        return {};
    // X comes first as an integer, padded by ZeroPad to six places.
    std::string row = ZeroPad(std::to_string(x), 6) + " ";
    // Depth is negated so that deeper records lie lower in the grid: 25.3 m is written as -25.3.
    row += surferField(-depth, VertParam);
    row += surferField(sal, P[piSalinity]);
    row += surferField(cond, P[piConductivity]);
    row += surferField(temp, P[piTemperature].Decimals, P[piTemperature].Decimals);
    // Without a density sensor, a fixed zero text keeps the column count the same.
    row += HasDensity ? surferField(sigma, P[piSigmaT]) : std::string("00.000 ");
    row += surferField(sv, P[piSoundVel]);
    const bool series = validSeries(CurSeries);
    // Air pressure comes from the current series' table row and is 0 when CurSeries is not a valid
    // series.
    const double air = series ? double(RefTable[CurSeries].AirPress) : 0.0;
    auto concentration = [&](double v) { return ExportOxygenConcentration(r.Press, air, r.Temp, r.Sal, v); };
    if (HasOxygen) {
        const double conc = series ? concentration(ox) : 0.0;
        if (!AllPresent({ox, conc}))
            return {};
        row += surferField(ox, P[piSaturation]);
        // Without a valid series no concentration can be computed, and a 0 with the saturation
        // format takes its place.
        row += series ? surferField(conc, OxParam) : surferField(0.0, P[piSaturation]);
    }
    if (HasOptional) {
        bool complete = true;
        // The value is appended even when missing, but the incomplete flag then discards the whole
        // row. The concentration column exists only when every station has an optical sensor on
        // that channel (all), so all rows keep the same columns.
        auto channel = [&](double v, const TParamDescriptor& d, bool all, bool ox1, const TParamDescriptor& conc) {
            const double c = ox1 && series ? concentration(v) : 0.0;
            complete = complete && AllPresent({v}) && (!all || AllPresent({c}));
            row += surferField(v, d);
            if (all)
                row += surferField(c, conc);
        };
        if (HasOP || HasOpt1)
            channel(OptStore().GetOpt1(index), Opt1Param, allOp1, Opt1IsOp || Opt1IsRinko, Opt1OxParam);
        if (HasOpt2)
            channel(OptStore().GetOpt2(index), Opt2Param, allOp2, Opt2IsOp || Opt2IsRinko, Opt2OxParam);
        if (!complete)
            return {};
    }
    return row;
}

} // namespace

// ---- the per-station dialog ----------------------------------------------------

void TSurferSelDlgLogic::FormCreate()
{
    FileBase.clear();
    EditDepth = EditX = EditFirst = EditLast = "0";
    EditFile.clear();
}

void TSurferSelDlgLogic::FormShow() { SetShown = false; }

void TSurferSelDlgLogic::LoadClick(const TSectionHost& Host)
{
    if (!Host.ChooseSetFile)
        return;
    // The open dialog starts at the station's own file once chosen, else at the set in memory.
    const std::optional<std::string> chosen = Host.ChooseSetFile(FileBase.empty() ? MeasFileBase : FileBase);
    if (!chosen || chosen->empty())
        return;
    const std::string base = StripFileExt(*chosen);
    if (FindFileCaseless(base + ".KV5").empty()) {
        platform::Message m;
        m.text = base + ".KV5" + "\rThis file cannot be found." + "\rMake sure that you have specified the correct "
                                                                   "path and filename";
        m.icon = platform::Icon::Warning;
        m.beep = true;
        platform::prompt().ask(m);
        return;
    }
    FileBase = base;
    EditFile = FileNamePart(base);
    SelBtnEnabled = true;
    // Another set is read without keeping the series, and the selection dialog is shown with
    // Cancel hidden, so a new station always gets a confirmed selection.
    if (MeasFileBase != base) {
        MeasFileBase = base;
        readSet(false);
        if (Host.ListFullRedraw)
            Host.ListFullRedraw();
        SelCount = 0;
        if (Host.ShowSelectDialog)
            Host.ShowSelectDialog(true);
        if (RecordsLoaded)
            ComputeSelectionStats();
        fillMeasurementEdits(*this);
    } else {
        // The set is already in memory, so only the selection is redone; SelClick applies "Auto"
        // itself.
        SelClick(Host);
        return;
    }
    if (CheckAuto)
        EditDepth = roundedText(selectionMaxDepth());
}

void TSurferSelDlgLogic::SelClick(const TSectionHost& Host)
{
    // The set in memory may belong to another station (after EditPrepare), so it is read again,
    // keeping the series when the new set has it. Its statistics are recomputed whether or not the
    // dialog ends with OK.
    if (MeasFileBase != FileBase) {
        MeasFileBase = FileBase;
        readSet(true);
        if (Host.ShowSelectDialog)
            Host.ShowSelectDialog(false);
        if (RecordsLoaded)
            ComputeSelectionStats();
        fillMeasurementEdits(*this);
    } else if (Host.ShowSelectDialog && Host.ShowSelectDialog(false)) {
        ComputeSelectionStats();
        fillMeasurementEdits(*this);
    }
    if (CheckAuto)
        EditDepth = roundedText(selectionMaxDepth());
}

void TSurferSelDlgLogic::CheckAutoClick()
{
    if (CheckAuto) {
        // Before a file is chosen there is no selection, so the depth becomes "0".
        EditDepth = SelBtnEnabled ? roundedText(selectionMaxDepth()) : "0";
        EditDepthEnabled = false;
    } else {
        EditDepthEnabled = true;
    }
}

// ---- the station list -------------------------------------------------------------

void TSurferDlgLogic::FormShow(TSurferSelDlgLogic& Sel)
{
    Members.clear();
    Selected = -1;
    // All bits set and both flags true, so the AND-ing in AddAccept starts from every sensor and
    // channel.
    CommonMask = ~TSensorMask(0);
    AllOp1 = AllOp2 = true;
    Sel.FileBase.clear();
}

void TSurferDlgLogic::AddPrepare(TSurferSelDlgLogic& Sel) const
{
    // Suggests the next X as one past the last station's: 42 gives 43.
    if (!Members.empty())
        Sel.EditX = std::to_string(Members.back().X + 1);
}

void TSurferDlgLogic::fillMember(TMyMember& m, const TSurferSelDlgLogic& Sel) const
{
    m = TMyMember{};
    m.FileBase = Sel.FileBase;
    m.Auto = Sel.CheckAuto;
    // The fields are parsed in order and parsing stops at the first bad text. The fields after it
    // stay 0, the indexes stay 0 and the series stays 1.
    if (!integer(Sel.EditX, m.X) || !integer(Sel.EditFirst, m.First) || !integer(Sel.EditLast, m.Last) ||
        !integer(Sel.EditDepth, m.Depth))
        return;
    // Indexes are looked up in the set now in memory, so it must be the station's set.
    m.FirstIndex = FindRecordIndex(m.First);
    m.LastIndex = FindRecordIndex(m.Last);
    m.Series = static_cast<uint16_t>(SelSeries);
}

void TSurferDlgLogic::AddAccept(const TSurferSelDlgLogic& Sel)
{
    if (Sel.FileBase.empty())
        return;
    // Narrowed here from the header of the set in memory, which LoadClick or SelClick made the
    // station's.
    CommonMask &= MeasHeader.SensorMask;
    AllOp1 = AllOp1 && Opt1IsOp;
    AllOp2 = AllOp2 && Opt2IsOp;
    TMyMember m;
    fillMember(m, Sel);
    Members.push_back(m);
    Selected = static_cast<int>(Members.size()) - 1;
    // The right border follows the newest station's X and depth.
    EditRightX = Sel.EditX;
    EditRightD = Sel.EditDepth;
}

void TSurferDlgLogic::EditPrepare(int Row, TSurferSelDlgLogic& Sel) const
{
    if (Row < 0 || Row >= static_cast<int>(Members.size()))
        return;
    const TMyMember& m = Members[size_t(Row)];
    Sel.EditFile = FileNamePart(m.FileBase);
    Sel.FileBase = m.FileBase;
    // The station's own set, so that its selection and greatest depth are
    // taken from its records.
    if (MeasFileBase != m.FileBase || !RecordsLoaded) {
        MeasFileBase = m.FileBase;
        readSet(false);
    }
    Sel.EditX = std::to_string(m.X);
    Sel.EditFirst = std::to_string(m.First);
    Sel.EditLast = std::to_string(m.Last);
    Sel.EditDepth = std::to_string(m.Depth);
    Sel.CheckAuto = m.Auto;
    Sel.EditDepthEnabled = !m.Auto;
    Sel.SelBtnEnabled = true;
    SelFirstNumber = m.First;
    // SelCount counts measurement numbers and SelRecordCount counts record indexes; both are
    // rebuilt from the stored station (10..14 gives 5).
    SelCount = m.Last - m.First + 1;
    SelFirst = m.FirstIndex;
    SelLast = m.LastIndex;
    SelRecordCount = SelLast - SelFirst + 1;
    SelSeries = CurSeries = m.Series;
    if (RecordsLoaded)
        ComputeSelectionStats();
}

void TSurferDlgLogic::EditAccept(int Row, const TSurferSelDlgLogic& Sel)
{
    if (Row < 0 || Row >= static_cast<int>(Members.size()))
        return;
    fillMember(Members[size_t(Row)], Sel);
    // Only an edit of the last row moves the right border.
    if (Row == static_cast<int>(Members.size()) - 1) {
        EditRightX = Sel.EditX;
        EditRightD = Sel.EditDepth;
    }
}

std::string TSurferDlgLogic::RowText(int Row) const
{
    // at() throws std::out_of_range for a row outside the list.
    const TMyMember& m = Members.at(size_t(Row));
    return std::to_string(Row + 1) + kRight + std::to_string(m.X) + kRight + "\t" + FileNamePart(m.FileBase) + "\t" +
           std::to_string(m.First) + kRight + std::to_string(m.Last) + kRight + std::to_string(m.Depth) + kRight;
}

// Salinity, conductivity and temperature are always columns, even when a station lacks them;
// surferRow then writes 0 for them.
TSensorMask TSurferDlgLogic::ColumnSet() const { return CommonMask | smSal | smCond | smTemp; }

// ---- the files ------------------------------------------------------------------------

std::string BlankingFile(const TSurferDlgLogic& Dlg)
{
    // An empty or bad border text falls back: 0 on the left; on the right, the greatest station X
    // for X and 0 for depth.
    auto value = [](const std::string& text, int32_t fallback) {
        int32_t v = 0;
        return integer(text, v) ? v : fallback;
    };
    int32_t greatestX = 0;
    // Starts at 0, so with only negative X the right fallback is 0.
    for (const TMyMember& m : Dlg.Members)
        greatestX = std::max(greatestX, m.X);
    const int32_t leftX = value(Dlg.EditLeftX, 0), leftD = value(Dlg.EditLeftD, 0);
    const int32_t rightX = value(Dlg.EditRightX, greatestX), rightD = value(Dlg.EditRightD, 0);
    // Each polyline has a point per station plus the two border points: 3 stations give "5 1".
    const std::string n = std::to_string(Dlg.Members.size() + 2) + " 1";
    auto pair = [](int32_t a, int32_t b) { return std::to_string(a) + " " + std::to_string(b); };

    TExportText t;
    t.Line(n);
    t.Line(pair(leftX, -leftD));
    for (const TMyMember& m : Dlg.Members)
        t.Line(pair(m.X, -m.Depth - 1));
    t.Line(pair(rightX, -rightD));
    t.Line(n);
    t.Line(pair(leftX, -leftD - 1));
    for (const TMyMember& m : Dlg.Members)
        t.Line(pair(m.X, -m.Depth - 2));
    t.Line(pair(rightX, -rightD - 1));
    return t.Bytes();
}

TSectionFiles SectionFiles(const TSurferDlgLogic& Dlg, const std::string& Base)
{
    // Every station is cut to this set, so the data rows of all stations have the same columns.
    const TSensorMask columns = Dlg.ColumnSet();
    TExportText dat, drf;
    drf.Line("File summary (file: " + Base + ".DAT" + ")");
    drf.Line("");
    drf.Line("St.no. X-pos  From file  Start    End");

    DepthErrorScope depthErrors;
    for (size_t k = 0; k < Dlg.Members.size(); ++k) {
        const TMyMember& m = Dlg.Members[k];
        // The global selection is set for the parts of the export that read it.
        SelFirst = m.FirstIndex;
        SelLast = m.LastIndex;
        TStationFiles files;
        const std::string kv5 = FindFileCaseless(m.FileBase + ".KV5");
        TMeasFileHeader header{};
        if (kv5.empty() || !files.kv5.Open(kv5, false) || !files.kv5.ReadHeader(header))
            throw std::runtime_error("Could not read " + m.FileBase + ".KV5");
        files.count = files.kv5.RecordCount();
        // Sensors outside the common set are removed before UpdateSensorFlags, so the Has* flags
        // give every station the same columns.
        header.SensorMask &= columns;
        MeasHeader = header;
        UpdateSensorFlags(m.FileBase);
        if (HasOxygen)
            files.ox = std::make_unique<FileReader>(FindFileCaseless(m.FileBase + ".OX2"));
        if (HasOptional) {
            OptStore().Clear();
            OptStore().LoadFromFile(FindFileCaseless(m.FileBase + ".OP2"));
        }
        // The station's series table supplies the air pressure that surferRow reads for the oxygen
        // concentrations.
        ReadRefFile(m.FileBase);
        SelSeries = CurSeries = m.Series;

        std::string name = FileNamePart(m.FileBase);
        // The name is padded to 9 characters so the summary's columns line up.
        if (name.size() < 9)
            name.append(9 - name.size(), ' ');
        drf.Line(PadLeft(std::to_string(k + 1), 4) + PadLeft(std::to_string(m.X), 7) + "   " + name +
                 PadLeft(std::to_string(m.First), 7) + PadLeft(std::to_string(m.Last), 7));

        // The stored indexes are clamped to the file; if the range is then empty, neither loop
        // writes a row.
        const int32_t first = std::max(m.FirstIndex, 0);
        const int32_t last = std::min(m.LastIndex, files.count - 1);
        auto record = [&](int32_t i) {
            TMeasRecord r{};
            // Records in the .KV5 file are numbered from 1.
            if (!files.kv5.ReadRecord(i + 1, r))
                throw std::runtime_error("Could not read " + kv5);
            return r;
        };
        int32_t deepest = first;
        double greatest = 0;
        for (int32_t i = first; i <= last; ++i) {
            const TMeasRecord r = record(i);
            const double d = Depth(r.Press, r.Temp, r.Sal);
            // A strict > keeps the first record that reaches the greatest depth.
            if (d > greatest) {
                greatest = d;
                deepest = i;
            }
        }
        // A record left out of the file does not move the depth limit: the
        // next record written is still deeper (shallower) than the last one.
        auto row = [&](int32_t i, const TMeasRecord& r) {
            return surferRow(r, oxygenAt(files.ox, i), i, m.X, Dlg.AllOp1, Dlg.AllOp2);
        };
        if (SelUpCast) {
            // Up-cast: from the deepest record on, only records shallower than the last written
            // one are kept. The start of greatest+10 lets the deepest record pass.
            double limit = greatest + 10;
            for (int32_t i = deepest; i <= last; ++i) {
                const TMeasRecord r = record(i);
                const double d = Depth(r.Press, r.Temp, r.Sal);
                if (d < limit) {
                    const std::string text = row(i, r);
                    if (text.empty())
                        continue;
                    limit = d;
                    dat.Line(text);
                }
            }
        } else {
            // Down-cast: up to the deepest record, only records deeper than the last written one
            // are kept. Depths 1, 2, 1.5, 3 write 1, 2 and 3, and a depth of 0 or less is never
            // written.
            double limit = 0;
            for (int32_t i = first; i <= deepest && i <= last; ++i) {
                const TMeasRecord r = record(i);
                const double d = Depth(r.Press, r.Temp, r.Sal);
                if (d > limit) {
                    const std::string text = row(i, r);
                    if (text.empty())
                        continue;
                    limit = d;
                    dat.Line(text);
                }
            }
        }
    }
    return TSectionFiles{dat.Bytes(), drf.Bytes(), BlankingFile(Dlg)};
}

void SurferOKBtnClick(const TSurferDlgLogic& Dlg)
{
    // The set in memory is given up, since SectionFiles replaces the header, sensor flags and
    // series table.
    RecordsLoaded = false;
    SetShown = false;
    const std::optional<std::string> chosen =
        ChooseExportFile("Save Surfer data file as", "Surfer Files (.DAT)|*.DAT", std::string());
    if (chosen) {
        const std::string base = StripFileExt(*chosen);
        // Nothing is written unless replacing an existing .DAT is allowed.
        if (MayReplaceFile(base + ".DAT")) {
            try {
                const TSectionFiles files = SectionFiles(Dlg, base);
                // Without a row the data file would be empty and the other
                // two would describe nothing: none of them is written.
                if (files.Dat.empty()) {
                    ReportNoProfileData();
                } else {
                    WriteExportFile(base + ".DAT", files.Dat);
                    WriteExportFile(base + ".DRF", files.Drf);
                    WriteExportFile(base + ".BLN", files.Bln);
                }
            } catch (const std::exception& e) {
                // Any error, a station that cannot be read included, is traced, and shown unless
                // running in batch mode.
                platform::trace(std::string("Section export: ") + e.what());
                if (!BatchMode)
                    platform::showError(e.what());
            }
        }
    }
    // Cleared on every path, so the next station choice reads its set from disk.
    MeasFileBase.clear();
}
