// The conversion run and the conversion with the older equations.
#include "extension/import/convert.h"

#include "extension/import/models.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace vyt {

namespace {

using std::string;
using std::vector;

// Every check in this file reports by throwing std::runtime_error; the row loops of calculate
// catch it and throw again with the measurement number in front, so the message the user sees
// names the row.
[[noreturn]] void fail(const string& message) { throw std::runtime_error(message); }

// Shown when the terminal program's salinity routine reports its failure value.
const char* const kSalinityFailed = "Salinity could not be calculated from these C/T/P values";
// Compared by exact equality with what host index 0 returns; the legacy salinity routine is the
// only one checked this way, as the GSW routine has no such value.
constexpr double kSalinityFailure = 99.0;

// Outputs already in the table under these names are not written again; the checks on
// densityVytPresent and soundPresent, and the has() tests of the legacy run, rely on these exact
// names.
constexpr const char* kDensityVyt = "Density_anomaly_VYT_kg_m3";
constexpr const char* kSoundVyt = "Sound_velocity_VYT_m_s";
// Indexed directly by c.soundMethod, so the entries follow the method numbers of the sound switch:
// 0 the host routine, 1 TEOS-10 from the chain, 2 Mackenzie, 3 Del Grosso, 4 NPL.
const char* const kSoundColumn[5] = {
    "Sound_velocity_VYT_m_s",      "Sound_velocity_TEOS10_m_s", "Sound_velocity_Mackenzie_m_s",
    "Sound_velocity_DelGrosso_m_s", "Sound_velocity_NPL_m_s",
};

bool legacyChoices(const Choices& c)
{
    // True only when every choice stays within what calculateLegacy handles: salinity and depth
    // methods 0 or 1, the host density and sound, no GSW oxygen model, oxygen units up to 3 (mg/L,
    // mL/L or both), the temperature as recorded, and none of SA/CT, atlas or calculated-salinity
    // use.
    return c.salinityMethod <= 1 && c.depthMethod <= 1 && c.densityMethod == 0 && c.soundMethod == 0 &&
           c.oxrGsw == 0 && c.oxGsw == 0 && c.oxrUnits <= 3 && c.oxUnits <= 3 && c.temperatureScale == 0 &&
           !c.addSaCt && !c.atlas && !c.useCalculatedSalinity;
}

// Inclusive at both ends; a NaN fails both comparisons, so a non-finite value is never within
// range and the range checks also reject it.
bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

// Cells of one row by field position.
struct Row {
    const Data& table;
    std::size_t i;
    // A field index of -1 (the field is absent from the table) counts as no value, so callers can
    // pass the result of index() without checking it.
    bool has(int at) const { return at >= 0 && !table.columns[at].empty(i); }
    // Reads without checking for an empty cell; the calls here come after has() or after a
    // completeness check on the whole field.
    double num(int at) const { return table.columns[at].number(i); }
};

// Rows between two looks at the progress: often enough for a prompt Cancel,
// rarely enough to cost nothing.
constexpr std::size_t kProgressStride = 2048;

// Only the counters are shared with the watching thread, so relaxed ordering is enough; the
// Cancelled exception is not a runtime_error and therefore passes through the row loops' catch
// blocks untouched.
void report(Progress* progress, std::size_t done)
{
    if (!progress)
        return;
    progress->done.store(done, std::memory_order_relaxed);
    if (progress->cancel.load(std::memory_order_relaxed))
        throw Cancelled();
}

// The seawater callback, with a clear error when the host offers none.
struct Host {
    const Formula& formula;
    // Index 0 gives salinity from (P, C, T), 1 sound speed, 2 a density value that callers turn
    // into in-situ density by adding 1000, and 3 gravity from (latitude, P); the missing-routine
    // error is raised only when a call is actually made.
    double operator()(int index, double a, double b, double c) const
    {
        if (!formula)
            fail("The terminal program's seawater routines are not available");
        return formula(index, a, b, c);
    }
};

// Output columns of the run: name -> one value per row, in byte order of the
// names. The values stay numbers; the table writes them when shown or saved.
class Outputs {
public:
    explicit Outputs(std::size_t rows) : rows_(rows) {}

    struct Output {
        string name;
        vyt::Column* cells = nullptr;
    };

    // Names an output without taking memory; a column exists only after create() or a first put(),
    // so an output no row fills never becomes a field.
    Output column(const string& name) { return Output{name, nullptr}; }
    void create(Output& c)
    {
        // try_emplace keeps an existing column when two Outputs share a name, and a pointer into a
        // std::map stays valid while later columns are inserted, so the stored cells pointer can
        // be kept across the whole run.
        if (!c.cells)
            c.cells = &map_.try_emplace(c.name, vyt::Column::calculated(rows_)).first->second;
    }
    // Stores the value, which must be finite and within +-1e10.
    void put(Output& c, std::size_t row, double value)
    {
        create(c);
        // A value outside the limits throws from here, which stops the run before the table is
        // touched.
        c.cells->set(row, vytmodels::valid(value, c.name));
    }
    // Iterating this map gives the byte order of the names; calculate appends its columns in that
    // order.
    std::map<string, vyt::Column>& all() { return map_; }

private:
    std::size_t rows_;
    std::map<string, vyt::Column> map_;
};

// A column of the older-equation conversion: its memory only when it is
// appended in the end; a value is checked as storing it would check it either way.
struct Cells {
    Column column;
    bool kept;

    // An unkept column is made empty, with no rows, so a large table does not pay for an output
    // that will be dropped.
    Cells(std::size_t rows, bool keep)
        : column(keep ? Column::calculated(rows) : Column(Column::Kind::Calculated)), kept(keep)
    {
    }
    void set(std::size_t row, double value)
    {
        // An unkept column still rejects a non-finite value, so the run fails on the same row
        // whether or not the column will be appended.
        if (kept)
            column.set(row, value);
        else if (!std::isfinite(value))
            fail("Calculation produced a non-finite value");
    }
};

struct OxygenField {
    string field;
    int at = -1;
    int units = 0;
    // 0 for the original VYT solubility model, anything else for the GSW one that uses the TEOS-10
    // chain's o2sol and rho.
    int gsw = 0;
    Outputs::Output mgL, mLL, umolL, umolKg;
};

void removeExcluded(Data& work, const vector<string>& originalFields, const Choices& c)
{
    // Only entries marked not to keep matter; a name that was not a field before the run's appends
    // is skipped, so a calculated column that happens to share a name is never removed here.
    for (const auto& [name, keep] : c.keep) {
        if (keep)
            continue;
        bool original = false;
        for (const auto& f : originalFields)
            original = original || f == name;
        if (!original)
            continue;
        removeField(work, name);
        work.comments.push_back("# Original field excluded by user: " + name);
    }
}

} // namespace

// Runs in this order: choice checks, a hand-off to the legacy run, table-wide checks, a first pass
// by blocks through the TEOS-10 chain, profile integration, a second pass for depth and sound, a
// name clash check, notes, and only then the changes to the table.
void calculate(Data& table, const Choices& c, const Formula& formula, Progress* progress)
{
    if (!validChoices(c))
        fail("Invalid conversion method");
    if (legacyChoices(c)) {
        // The whole run goes to the older-equation path; nothing below runs for these choices.
        calculateLegacy(table, c, formula, progress);
        return;
    }
    const Host host{formula};
    // Everything that can fail runs on the caller's table read-only; the table
    // changes only once the run is complete.
    const Data& work = table;
    const std::size_t n = work.rowCount();
    vector<string> notes;
    // Two passes each report up to n rows, so the total is 2n; the second pass reports n+i.
    if (progress)
        progress->total.store(2 * n, std::memory_order_relaxed);

    // Density and sound need a salinity source together with complete T and P; without it neither
    // is calculated.
    const bool completeSet = complete(work, "T") && complete(work, "P") && canSal(work);
    const bool gsw = gswRequired(c);
    // Without a user position the default latitude and longitude 0 are used; with no atlas the
    // longitude is only written in the notes.
    const double latitude = c.useGps ? c.latitude : kDefaultLatitude;
    const double longitude = c.useGps ? c.longitude : 0.0;
    // A positive user air pressure overrides the table's; otherwise the table's value is used as
    // is, and the oxygen step checks it per row.
    const double ap = c.airPressure > 0 ? c.airPressure : work.airPressure;

    // With scale 0 there is no T68/T90 distinction to make, so modern methods, which need ITS-90,
    // refuse to guess.
    if ((gsw || c.salinityMethod >= 2 || (c.addSound && c.soundMethod >= 1)) && c.temperatureScale == 0)
        fail("Select the input temperature scale (ITS-90 or IPTS-68) before using a modern calculation method");
    if (c.atlas && !c.useGps)
        fail("GSW atlas salinity requires a supplied geographic position");
    if (c.useGps && !(std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90 &&
                      std::fabs(c.longitude) <= 180))
        fail("Invalid latitude/longitude");
    // Checked for the whole table up front, so within the row loop ctpReady holds for every row
    // whenever a C-to-S method is chosen.
    if (c.salinityMethod >= 1 && !(complete(work, "C") && complete(work, "T") && complete(work, "P")))
        fail("C to S requires C/T/P in every measurement");
    if (c.useCalculatedSalinity && c.salinityMethod == 0)
        fail("Using calculated salinity requires a C-to-S conversion");
    if (c.depthMethod >= 1 && !complete(work, "P"))
        fail("Depth requires sea pressure in every measurement");
    if (c.parConvert && c.parUnit != 1 && c.parUnit != 2)
        fail("Select the PAR source area unit");

    // Each is -1 when the field is absent; Row::has treats that as an empty cell.
    const int iT = index(work, "T"), iC = index(work, "C"), iP = index(work, "P"), iS = index(work, "S");
    const int iPar = index(work, "Par");

    Outputs out(n);
    auto fahrenheit = out.column("T_degF");
    auto par = out.column("Par_umol_m2_s");
    // Created before any row so that these columns appear even when no row has a T or Par value.
    if (c.addFahrenheit && iT >= 0)
        out.create(fahrenheit);
    if (c.parConvert && iPar >= 0)
        out.create(par);
    // When the table has no S field the calculated salinity becomes S itself; otherwise it is
    // stored beside the original as S_from_C.
    auto salinity = out.column(iS < 0 ? "S" : "S_from_C");
    auto sa = out.column("SA_TEOS10_g_kg");
    auto ct = out.column("CT_TEOS10_degC");
    auto densityVyt = out.column(kDensityVyt);
    auto sigmaT = out.column("SigmaT_EOS80_kg_m3");
    auto densityLegacy = out.column("Density_anomaly_legacy_kg_m3");
    auto densityTeos = out.column("Density_TEOS10_kg_m3");
    auto sigma0 = out.column("Sigma0_TEOS10_kg_m3");
    auto depthColumn = out.column("Depth_m");
    auto sound = out.column(kSoundColumn[c.soundMethod]);

    vector<OxygenField> oxygenFields;
    // Units codes map to columns as the conditions below show: 1 mg/L, 2 mL/L, 3 both of those, 4
    // umol/L, 5 umol/kg, 6 all four; 0 or an absent field adds nothing.
    for (auto [field, units, model] : {std::tuple<const char*, int, int>{"OX", c.oxUnits, c.oxGsw},
                                       std::tuple<const char*, int, int>{"OxR", c.oxrUnits, c.oxrGsw}}) {
        const int at = index(work, field);
        if (units == 0 || at < 0)
            continue;
        OxygenField o;
        o.field = field;
        o.at = at;
        o.units = units;
        o.gsw = model;
        o.mgL = out.column(o.field + "_mg_L");
        o.mLL = out.column(o.field + "_mL_L");
        o.umolL = out.column(o.field + "_umol_L");
        o.umolKg = out.column(o.field + "_umol_kg");
        if (units == 1 || units == 3 || units == 6)
            out.create(o.mgL);
        if (units == 2 || units == 3 || units == 6)
            out.create(o.mLL);
        if (units == 4 || units == 6)
            out.create(o.umolL);
        if (units == 5 || units == 6)
            out.create(o.umolKg);
        // The Outputs entries in o have their cells set already, so the moved copy keeps pointing
        // into the same map columns.
        oxygenFields.push_back(std::move(o));
    }

    // When any enabled output needs T and S, every row must have them and they must be in range;
    // otherwise rows without them are passed over.
    const bool supportNeeded = completeSet || c.depthMethod == 1 || c.depthMethod == 3 || c.depthMethod == 5 ||
                               c.oxrUnits != 0 || c.oxUnits != 0 || gsw;
    const bool densityVytPresent = index(work, kDensityVyt) >= 0;
    const bool soundPresent = index(work, kSoundColumn[c.soundMethod]) >= 0;

    // Per-row values kept for the later passes, each only when a pass reads it.
    const bool profileDepth = c.depthMethod == 3 || c.depthMethod == 5;
    // Sound by TEOS-10 (method 1) is stored from the chain in the first pass; other sound methods
    // need the values kept and are run in the second pass, after depth exists.
    const bool soundLater = completeSet && c.addSound && c.soundMethod != 1;
    const bool teosSound = gsw && completeSet && c.addSound && c.soundMethod == 1;
    // Each vector has n entries only when a later pass reads it, and none otherwise, so unused
    // work costs no memory.
    vector<double> sUsed(soundLater ? n : 0), t68s(soundLater ? n : 0), t90s(soundLater ? n : 0);
    vector<double> pressures(soundLater || profileDepth ? n : 0);
    // Depths straight from pressure are stored per row; profile methods store a factor per row and
    // get depths from integrateProfile later.
    vector<double> depths(c.depthMethod >= 1 && !profileDepth ? n : 0);
    vector<double> factors(profileDepth ? n : 0);
    // The parts of the TEOS-10 chain that these choices store or use.
    unsigned needs = 0;
    // Bits of the chain are asked for only when an output needs them, so the chain computes no
    // more than the choices use.
    if (completeSet && c.densityMethod == 3)
        needs |= vytmodels::kTeosDensity | vytmodels::kTeosSigma0;
    if (c.depthMethod == 5)
        needs |= vytmodels::kTeosDensity;
    if (teosSound)
        needs |= vytmodels::kTeosSoundSpeed;
    for (const auto& o : oxygenFields)
        if (o.gsw)
            needs |= vytmodels::kTeosDensity | vytmodels::kTeosOxygen;
    const vytmodels::Teos10Chain teos10Chain(latitude, longitude, c.atlas, needs);
    const teos10::GravityAt gravityAt(latitude);

    // The first pass takes the rows a block at a time: for each row of the
    // block what comes before the TEOS-10 chain, then the chain for all of
    // them at once, then the rest of each row. A failure before the chain
    // ends the block at that row; the rows before it are finished first, so
    // the first failing row is the one reported, as row by row.
    constexpr std::size_t kBlock = vytmodels::Teos10Chain::kBlock;
    struct Supporting {
        double T, T68, T90, P, S;
        bool hasT;
    };
    // Sized to at most one block; row i of the current block lives at i-first, which is always
    // below kBlock.
    std::vector<Supporting> supporting(std::min(n, kBlock));
    double chainSp[kBlock], chainT90[kBlock], chainP[kBlock];
    vytmodels::Teos10 chains[kBlock];
    // For example, if a block covered rows 8 to 11 and row 10 failed before the chain, stop would
    // be 10: rows 8 and 9 finish in full and then row 10 is reported as Measurement 11.
    for (std::size_t first = 0; first < n; first += kBlock) {
        const std::size_t end = std::min(n, first + kBlock);
        std::size_t stop = end;
        string failure;
        for (std::size_t i = first; i < end; ++i) {
            // Row 0 of every stride reports, so a Cancel is noticed within 2048 rows of the first
            // pass.
            if (i % kProgressStride == 0)
                report(progress, i);
            try {
                const Row row{work, i};
                const bool hasT = row.has(iT);
                // A missing T takes the user's value; hasT stays false so the supporting checks
                // can still tell whether the user supplied one.
                const double T = hasT ? row.num(iT) : c.missingTemperature;
                const bool ctpReady = hasT && row.has(iC) && row.has(iP);
                // With scale 1 (ITS-90) a recorded 10.0 gives T68 10.0024 and T90 10.0; with scale
                // 2 (IPTS-68) it gives T68 10.0 and T90 about 9.9976; with scale 0 both equal T.
                double T68 = T, T90 = T;
                if (c.temperatureScale == 1)
                    T68 = T * 1.00024;
                else if (c.temperatureScale == 2)
                    T90 = T / 1.00024;
                // A missing pressure is taken as zero sea pressure; a note says so when oxygen is
                // converted without complete P.
                const double P = row.has(iP) ? row.num(iP) : 0.0;

                double spc = c.missingSalinity;
                bool spcFailed = false;
                // Salinity is calculated only when the row has C, T and P; otherwise spc keeps the
                // user's missing-salinity value.
                if (ctpReady) {
                    const double C = row.num(iC);
                    if (c.salinityMethod <= 1) {
                        // The legacy routine takes T68, the GSW one T90, matching the scale each
                        // method expects.
                        spc = host(0, P, C, T68);
                        spcFailed = spc == kSalinityFailure;
                    } else {
                        spc = vytmodels::gswPracticalSalinity(C, T90, P);
                    }
                }
                const bool hasS = row.has(iS);
                // For example, a row with S=35 and calculated spc=34.9 uses 35 unless the user
                // asked for calculated salinity; a row with no S uses 34.9.
                const bool useSpc = c.useCalculatedSalinity || !hasS;
                const double S = useSpc ? spc : row.num(iS);
                // A failed calculation stops the row only when its result would be used; the
                // recorded S still works.
                if (useSpc && spcFailed)
                    fail(kSalinityFailed);

                if (supportNeeded) {
                    // A missing S is accepted when C, T and P give a calculated one or when the
                    // user supplied a value.
                    if ((!hasT && !c.hasMissingTemperature) || (!hasS && !ctpReady && !c.hasMissingSalinity))
                        fail("Missing supporting temperature or Practical Salinity");
                    if (!within(S, 0, 60) || !within(T, -5, 50))
                        fail("Supporting T/S outside converter limits");
                }
                // Every row gets the calculated salinity here, since C/T/P are known complete for
                // this method.
                if (c.salinityMethod >= 1) {
                    if (spcFailed)
                        fail(kSalinityFailed);
                    out.put(salinity, i, spc);
                }
                // The TEOS-10 limits use T90, the temperature the GSW routines take.
                if (gsw && (!within(S, 0, 42) || !within(T90, -2, 40) || !within(P, 0, 10000)))
                    fail("TEOS-10 requires SP 0..42, temperature -2..40 C and sea pressure 0..10000 dbar in this "
                         "converter");
                // Kept for the second half of this block, which runs after the chain and needs
                // these values again.
                supporting[i - first] = {T, T68, T90, P, S, hasT};
                chainSp[i - first] = S;
                chainT90[i - first] = T90;
                chainP[i - first] = P;
            } catch (const std::runtime_error& e) {
                stop = i;
                failure = e.what();
                break;
            }
        }
        // Only rows before stop go through the chain, so a failed row never reaches it.
        if (gsw)
            teos10Chain.compute(chainSp, chainT90, chainP, stop - first, chains);

        for (std::size_t i = first; i < stop; ++i) {
            try {
                const Row row{work, i};
                const auto [T, T68, T90, P, S, hasT] = supporting[i - first];
                vytmodels::Teos10 chain;
                if (gsw) {
                    chain = chains[i - first];
                    // Throws when the chain's result for this row is unusable, which the catch
                    // below turns into a measurement error.
                    teos10Chain.check(chain);
                    // The chain has checked the sound speed already, so storing
                    // it here fails no later than storing it in the second pass.
                    if (teosSound && !soundPresent)
                        out.put(sound, i, chain.soundSpeed);
                    out.put(sa, i, chain.sa);
                    out.put(ct, i, chain.ct);
                }
                if (completeSet) {
                    // Method 0 uses the host with in-situ pressure, 1 the host at zero pressure
                    // (sigma-T), 2 the older sigma-T equation, 3 the chain's in-situ density and
                    // sigma0.
                    switch (c.densityMethod) {
                    case 0:
                        if (!densityVytPresent)
                            out.put(densityVyt, i, host(2, P, T68, S));
                        break;
                    case 1: out.put(sigmaT, i, host(2, 0, T68, S)); break;
                    case 2: out.put(densityLegacy, i, vytmodels::legacySigmaT(S, T68)); break;
                    case 3:
                        out.put(densityTeos, i, chain.rho);
                        out.put(sigma0, i, chain.sigma0);
                        break;
                    }
                }
                if (c.depthMethod >= 1) {
                    // Checked per row, since a negative pressure would give a negative depth.
                    if (P < 0)
                        fail("Depth conversion needs non-negative sea pressure; check the pressure reference");
                    if ((c.depthMethod == 4 || c.depthMethod == 5) && P > 10000)
                        fail("GSW depth is limited to 0..10000 dbar in this converter");
                    switch (c.depthMethod) {
                    case 1:
                    case 3: {
                        const double rho = host(2, P, T68, S) + 1000;
                        const double g = host(3, latitude, P, 0);
                        // For example, P=100 dbar, rho=1025 and g=9.81 give g*rho=10055.25, factor
                        // about 0.99451 and depth about 99.45 m.
                        const double factor = 10000 / (g * rho);
                        if (profileDepth)
                            factors[i] = factor;
                        else
                            depths[i] = P * factor;
                        break;
                    }
                    case 2: depths[i] = vytmodels::unescoDepth(P, latitude); break;
                    // The GSW height is taken as a value to negate; a failed or non-finite height
                    // stops the row under the name GSW height.
                    case 4: depths[i] = -vytmodels::valid(gravityAt.height(P), "GSW height"); break;
                    // The factor uses the chain's in-situ density, which is why method 5 asks for
                    // kTeosDensity.
                    case 5: factors[i] = 10000 / (gravityAt.gravity(P) * chain.rho); break;
                    }
                }
                for (auto& o : oxygenFields) {
                    // Rows without an oxygen value are skipped and leave empty cells.
                    if (!row.has(o.at))
                        continue;
                    const double v = row.num(o.at);
                    if (v < 0 || v > 300)
                        fail("Oxygen percentage must be 0..300");
                    vytmodels::OxygenUnits u;
                    if (o.gsw == 0) {
                        // The air pressure is checked only on rows that have oxygen, so a table
                        // without oxygen values never needs one.
                        if (!(std::isfinite(ap) && within(ap, 500, 1200)))
                            fail("VYT oxygen needs atmospheric pressure 500..1200 hPa");
                        const double rho = host(2, P, T68, S) + 1000;
                        // The scale-corrected ITS-90 temperature is used when the scale is known;
                        // otherwise the recorded T.
                        u = vytmodels::oxygenOriginal(v, S, c.temperatureScale != 0 ? T90 : T, ap, rho);
                    } else {
                        u = vytmodels::oxygenGsw(v, chain.o2sol, chain.rho);
                    }
                    if (o.units == 1 || o.units == 3 || o.units == 6)
                        out.put(o.mgL, i, u.mgL);
                    if (o.units == 2 || o.units == 3 || o.units == 6)
                        out.put(o.mLL, i, u.mLL);
                    if (o.units == 4 || o.units == 6)
                        out.put(o.umolL, i, u.umolL);
                    if (o.units == 5 || o.units == 6)
                        out.put(o.umolKg, i, u.umolKg);
                }
                // Uses the recorded Celsius T, not T68 or T90; for example 20 gives 68.
                if (c.addFahrenheit && hasT && iT >= 0)
                    out.put(fahrenheit, i, T * 9 / 5 + 32);
                if (c.parConvert && row.has(iPar))
                    out.put(par, i, row.num(iPar) * (c.parUnit == 2 ? 10000 : 1));

                if (soundLater) {
                    sUsed[i] = S;
                    t68s[i] = T68;
                    t90s[i] = T90;
                }
                if (!pressures.empty())
                    pressures[i] = P;
            } catch (const std::runtime_error& e) {
                // i+1 turns the zero-based row into the one-based measurement number the user
                // sees.
                fail("Measurement " + std::to_string(i + 1) + ": " + e.what());
            }
        }
        // Reported only after the rows before it have finished, so any failure among them would
        // have been reported first.
        if (stop < end)
            fail("Measurement " + std::to_string(stop + 1) + ": " + failure);
    }

    if (c.depthMethod == 3 || c.depthMethod == 5) {
        // Integration needs at least two knots.
        if (n < 2)
            fail("Profile depth requires at least two measurements");
        const int iCount = index(work, "COUNT");
        // The loop runs only when COUNT exists; each COUNT must be greater than the one before, so
        // equal values or a restart such as 120 then 1 fail, and a NaN fails the comparison too.
        for (std::size_t i = 1; i < n && iCount >= 0; ++i) {
            const Row previous{work, i - 1}, row{work, i};
            if (previous.has(iCount) && row.has(iCount) && !(row.num(iCount) > previous.num(iCount)))
                fail("Profile depth requires one continuous cast; split files with restarted COUNT before conversion");
        }
        // Replaces depths with the integrated profile; the upcast flag selects reverse traversal
        // and method 5 selects trapezoid integration.
        depths = vytmodels::integrateProfile(pressures, factors, c.upcast == 1, c.depthMethod == 5);
        notes.push_back(
            string("# Profile depth: one cast; ") + (c.upcast ? "reverse/upcast" : "forward/downcast") +
            " traversal; first positive knot extrapolated to zero; new-pressure knots and linear interpolation on "
            "reversals; " +
            (c.depthMethod == 5 ? "trapezoid reciprocal-density/gravity integration"
                                : "endpoint reciprocal-density/gravity integration (VYT-style normal rule, not every "
                                  "native fallback)"));
    }

    // Mackenzie and NPL take depth rather than pressure.
    const bool soundByDepth = c.soundMethod == 2 || c.soundMethod == 4;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kProgressStride == 0)
            report(progress, n + i);
        try {
            if (c.depthMethod >= 1)
                out.put(depthColumn, i, depths[i]);
            if (soundLater) {
                const double S = sUsed[i], P = pressures[i];
                double depth = 0;
                // A chosen depth method's depths are used; otherwise the UNESCO depth from
                // pressure is worked out here and not stored.
                if (soundByDepth)
                    depth = c.depthMethod >= 1 ? depths[i] : vytmodels::unescoDepth(P, latitude);
                double v = 0;
                switch (c.soundMethod) {
                case 0: v = host(1, P, t68s[i], S); break;
                case 2: v = vytmodels::mackenzie(S, t68s[i], depth); break;
                case 3: v = vytmodels::delGrosso(S, t68s[i], P); break;
                case 4: v = vytmodels::npl(S, t90s[i], depth, latitude); break;
                }
                // Checked even when an existing column stops storing it, so a bad value fails the
                // run either way.
                vytmodels::valid(v, sound.name);
                if (!soundPresent)
                    out.put(sound, i, v);
            }
        } catch (const std::runtime_error& e) {
            fail("Measurement " + std::to_string(i + 1) + ": " + e.what());
        }
    }

    // An output whose name is already a field fails as appending it would.
    for (const auto& [name, column] : out.all())
        if (index(work, name) >= 0)
            fail("Calculated field already exists: " + name +
                 ". Keep the existing field or start from the original input file.");

    // Indexed by the temperature scale 0, 1 or 2, matching the conversions made in the first pass.
    static const char* const scaleText[3] = {
        "as recorded; historical VYT convention, scale unspecified",
        "ITS-90; legacy equations receive T90*1.00024",
        "IPTS-68; modern equations receive T68/1.00024",
    };
    notes.push_back(string("# VYT conversion methods 1.4.7; temperature input=") + scaleText[c.temperatureScale]);
    notes.push_back(string("# Salinity input=") +
                    (c.useCalculatedSalinity
                         ? "selected C-derived salinity"
                         : "existing S first, otherwise C-derived salinity, otherwise explicitly supplied SP") +
                    "; C-to-SP=" + (c.salinityMethod <= 1 ? "original VYT PSS-78" : "GSW PSS-78 / modified Hill"));
    if (gsw)
        notes.push_back(string("# SA/CT: GSW; ") +
                        (c.atlas ? "SA_from_SP with geographic atlas"
                                 : "Reference Composition SA=SR_from_SP (no atlas anomaly)") +
                        "; rho/sound use exact Gibbs routines; SP retained separately");
    if (completeSet)
        notes.push_back(string("# Density output: ") + densityName[c.densityMethod] +
                        "; sound: " + (c.addSound ? soundName[c.soundMethod] : "not added"));
    if (c.depthMethod >= 1)
        notes.push_back(string("# Depth_m: ") + depthName[c.depthMethod] +
                        "; sea pressure in dbar; no atmospheric subtraction from P");
    const bool soundNeedsDepth = completeSet && c.addSound && soundByDepth;
    // A position note is written only when depth, GSW or depth-based sound used the latitude.
    if (c.depthMethod >= 1 || gsw || soundNeedsDepth) {
        notes.push_back("# Position: latitude=" + fmt(latitude) + "; longitude=" + fmt(longitude) +
                        (c.useGps ? "; user supplied" : "; default latitude; longitude unused for atlas (not selected)"));
        if (soundNeedsDepth)
            notes.push_back(string("# Sound-speed depth input: ") +
                            (c.depthMethod >= 1 ? depthName[c.depthMethod]
                                                : "UNESCO 1983 (pressure kept; depth derived internally)"));
    }
    for (const auto& o : oxygenFields) {
        const string model =
            o.gsw ? string("GSW Garcia-Gordon at one standard atmosphere, SP/potential temperature; equilibrium "
                           "reference 1013.25 hPa; file AP not applied; in-situ TEOS-10 density for per-litre units")
                  : "Original VYT T/S and barometric pressure; AP_hPa=" + fmt(ap) +
                        "; EOS-80 in-situ density for mass units";
        notes.push_back("# " + o.field + " conversion: " + model +
                        "; no additional sensor pressure/response correction; source percent saturation");
    }
    // Oxygen on rows without P used zero pressure, which this note tells the reader to verify.
    if ((c.oxrUnits != 0 || c.oxUnits != 0) && !complete(work, "P"))
        notes.push_back("# Oxygen supporting pressure: missing P treated as zero sea pressure for density/potential "
                        "temperature; verify this is appropriate");
    if (c.hasMissingTemperature)
        notes.push_back("# Missing T supplied by user: " + fmt(c.missingTemperature));
    if (c.hasMissingSalinity)
        notes.push_back("# Missing SP supplied by user: " + fmt(c.missingSalinity));
    if (c.addFahrenheit)
        notes.push_back("# T_degF=original Celsius T*9/5+32; sensor calculations use the stated temperature scale");
    if (c.parConvert)
        notes.push_back(string("# PAR source unit: ") +
                        (c.parUnit == 1 ? "uEinstein/(m2*s); multiplier=1" : "uEinstein/(cm2*s); multiplier=10000") +
                        "; output umol photons/(m2*s)");
    if (index(work, "OF") >= 0)
        notes.push_back("# OF: fluorescence ug/L; no rescaling");
    if (index(work, "OT") >= 0)
        notes.push_back("# OT: turbidity FTU; no conversion to NTU/FNU");

    // The run can no longer be cancelled after this; everything below only changes the table.
    report(progress, 2 * n);
    Data& result = table;
    // Copied before the appends, so removeExcluded sees only the input's own fields.
    const vector<string> originalFields = result.fields;
    for (auto& [name, column] : out.all())
        append(result, name, std::move(column));
    result.comments.insert(result.comments.end(), std::make_move_iterator(notes.begin()),
                           std::make_move_iterator(notes.end()));
    // Each source field is removed only when its conversion ran and the user chose not to keep it.
    if (c.salinityMethod >= 1 && !c.keepC)
        removeField(result, "C");
    if (c.depthMethod >= 1 && !c.keepP)
        removeField(result, "P");
    if (c.parConvert && !c.keepPar)
        removeField(result, "Par");
    removeExcluded(result, originalFields, c);
}

// One pass over the rows collects every output; the table changes only after the name checks at
// the end succeed.
void calculateLegacy(Data& table, const Choices& c, const Formula& formula, Progress* progress)
{
    const Host host{formula};
    const std::size_t n = table.rowCount();
    if (progress)
        progress->total.store(n, std::memory_order_relaxed);
    // The order of the checks differs from calculate's, but the set matches: S available with
    // complete T and P.
    const bool completeSet = canSal(table) && complete(table, "T") && complete(table, "P");
    const int iT = index(table, "T"), iC = index(table, "C"), iP = index(table, "P"), iS = index(table, "S");
    const int iPar = index(table, "Par"), iOX = index(table, "OX"), iOxR = index(table, "OxR");
    const bool oxygenNeeded = (c.oxrUnits != 0 && iOxR >= 0) || (c.oxUnits != 0 && iOX >= 0);

    if (c.salinityMethod == 1 && !(complete(table, "C") && complete(table, "T") && complete(table, "P")))
        fail("Converting C to S requires conductivity, temperature and pressure in every measurement");
    if (c.depthMethod == 1 && !complete(table, "P"))
        fail("Real depth requires pressure in every measurement");
    // The position is checked only when depth uses it; otherwise a bad position is ignored.
    if (c.depthMethod == 1 && c.useGps &&
        !(std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90 &&
          std::fabs(c.longitude) <= 180))
        fail("GPS latitude must be -90 to 90 and longitude -180 to 180 degrees");
    if (c.parConvert && c.parUnit != 1 && c.parUnit != 2)
        fail("Select whether source PAR is per square metre or per square centimetre");
    const double ap = c.airPressure > 0 ? c.airPressure : table.airPressure;
    // Legacy runs use only the latitude, for gravity.
    const double latitude = c.useGps ? c.latitude : kDefaultLatitude;

    // Each column takes memory only when it is appended in the end.
    Cells salinity(n, c.salinityMethod == 1);
    // Sound and density are kept only when no column of that name exists, matching the has()
    // checks that later decide whether to add them.
    Cells sound(n, completeSet && c.addSound && index(table, kSoundVyt) < 0);
    Cells density(n, completeSet && index(table, kDensityVyt) < 0);
    Cells depth(n, c.depthMethod == 1);
    Cells parCells(n, c.parConvert != 0);
    struct Oxygen {
        string field;
        int at;
        int units;
        Cells mgL, mLL;
    };
    vector<Oxygen> oxygen;  // in byte order of the names: OX before OxR
    // Both oxygen fields are read with the same model; units 1 and 3 keep mg/L, 2 and 3 keep mL/L.
    for (auto [field, at, units] : {std::tuple<const char*, int, int>{"OX", iOX, c.oxUnits},
                                    std::tuple<const char*, int, int>{"OxR", iOxR, c.oxrUnits}})
        if (units != 0 && at >= 0)
            oxygen.push_back(
                {field, at, units, Cells(n, units == 1 || units == 3), Cells(n, units == 2 || units == 3)});

    for (std::size_t i = 0; i < n; ++i) {
        if (i % kProgressStride == 0)
            report(progress, i);
        const Row row{table, i};
        const bool hasT = row.has(iT);
        const double T = hasT ? row.num(iT) : c.missingTemperature;
        const double P = row.has(iP) ? row.num(iP) : 0.0;
        // sPresent is false only when the user's missing salinity was used; sFailed marks the
        // host's failure value.
        bool sPresent = true, sFailed = false;
        double S;
        if (row.has(iS)) {
            // A recorded S takes precedence over one calculated from C/T/P.
            S = row.num(iS);
        } else if (hasT && row.has(iC) && row.has(iP)) {
            S = host(0, P, row.num(iC), T);
            sFailed = S == kSalinityFailure;
        } else {
            S = c.missingSalinity;
            sPresent = false;
        }

        if (c.salinityMethod == 1) {
            // S holds the recorded value when the row has one, so C-to-S calls the host again; C,
            // T and P are complete here by the check above.
            const double v = row.has(iS) ? host(0, P, row.num(iC), T) : S;
            if (v == kSalinityFailure)
                fail(kSalinityFailed);
            salinity.set(i, v);
        }
        // A failed or negative salinity stops the row only when density or sound use it.
        if (completeSet) {
            if (sFailed)
                fail(kSalinityFailed);
            if (S < 0)
                fail("Negative salinity cannot be used for CTD calculations");
            if (c.addSound)
                sound.set(i, host(1, P, T, S));
            density.set(i, host(2, P, T, S));
        }
        // T and S are checked only when depth or oxygen need them.
        if (c.depthMethod == 1 || oxygenNeeded) {
            if ((!hasT && !c.hasMissingTemperature) || (!sPresent && !c.hasMissingSalinity))
                fail("Missing temperature or salinity for conversion");
            if (sFailed)
                fail(kSalinityFailed);
            if (!std::isfinite(T) || !std::isfinite(S) || T < -5 || T > 50 || S < 0 || S > 60)
                fail("Conversion requires temperature -5 to 50 C and salinity 0 to 60");
            if (c.depthMethod == 1) {
                const double g = host(3, latitude, P, 0);
                const double sigma = host(2, P, T, S);
                // The negations also catch NaN, which would fail both comparisons.
                if (!(sigma + 1000 > 0) || !(g > 0))
                    fail("Invalid density/gravity for depth calculation");
                depth.set(i, P * 10000 / ((sigma + 1000) * g));
            }
        }
        for (auto& o : oxygen) {
            if (!row.has(o.at))
                continue;
            if (!(ap > 0) || !std::isfinite(ap))
                fail("Air pressure is required for oxygen conversion");
            // The oxygen value is a percent saturation, so 80 percent of a 10 mg/L solubility
            // gives 8 mg/L.
            const double mgL = row.num(o.at) * vyt::oxygen(S, T, ap) / 100;
            o.mgL.set(i, mgL);
            // For example, 10 mg/L gives 10*22.391/31.998, about 6.998 mL/L.
            o.mLL.set(i, mgL * 22.391 / 31.998);
        }
        if (c.parConvert && row.has(iPar))
            parCells.set(i, row.num(iPar) * (c.parUnit == 2 ? 10000 : 1));
    }

    report(progress, n);
    // Checked after the pass but before any change, so the table stays as it was.
    if (c.addFahrenheit && iT < 0)
        fail("Fahrenheit conversion requires a temperature T column in Celsius");

    // What changes in the table, in order: columns appended (with their
    // names) and fields removed (no column). They are checked against the
    // field names first, so that the table changes only once nothing can fail.
    struct Step {
        string name;
        Column* column;
    };
    vector<Step> steps;
    vector<string> notes;
    vector<string> names = table.fields;
    // Checks the planned field names, which already include earlier adds and exclude earlier
    // removes.
    const auto has = [&](const string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    const auto add = [&](const string& name, Column& column) {
        // A clash fails before any step is applied, leaving the table unchanged.
        if (has(name))
            fail("Calculated field already exists: " + name +
                 ". Keep the existing field or start from the original input file.");
        names.push_back(name);
        steps.push_back({name, &column});
    };
    const auto remove = [&](const string& name) {
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
        // A step without a column means removal.
        steps.push_back({name, nullptr});
    };

    // Filled here rather than in the row loop, since it needs only T; cells without T stay empty.
    Column fahrenheit;
    if (c.addFahrenheit) {
        fahrenheit = Column::calculated(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Row row{table, i};
            if (row.has(iT))
                fahrenheit.set(i, row.num(iT) * 9 / 5 + 32);
        }
        add("T_degF", fahrenheit);
        notes.push_back("# Temperature: T_degF in degrees Fahrenheit = T (degrees Celsius) * 9/5 + 32. Sensor "
                        "calculations use the original Celsius values.");
    }
    if (c.salinityMethod == 1) {
        // Same naming rule as calculate: S when the table has none, otherwise S_from_C.
        add(has("S") ? "S_from_C" : "S", salinity.column);
        if (!c.keepC)
            remove("C");
        notes.push_back(
            string("# Salinity calculated from C/T/P using the original VYT PSS-78 routine. Conductivity ") +
            (c.keepC ? "retained" : "excluded by user"));
    }
    if (completeSet) {
        // The sound Cells was kept only when the field is absent, so the column added here always
        // has its rows.
        if (c.addSound && !has(kSoundVyt))
            add(kSoundVyt, sound.column);
        if (!has(kDensityVyt))
            add(kDensityVyt, density.column);
    }
    if (c.depthMethod == 1) {
        add("Depth_m", depth.column);
        notes.push_back("# Real depth (m): P*10000 / (in-situ density * gravity); VYT fixed-position equation, EOS-80 "
                        "density using S/T/P; latitude=" +
                        fmt(latitude) + (c.useGps ? " (GPS supplied by user)" : " (VYT default; GPS not selected)"));
        if (c.useGps)
            notes.push_back("# GPS position: " + fmt(c.latitude) + ", " + fmt(c.longitude) +
                            "; Units=decimal degrees; North/East positive; Source=user");
        if (!c.keepP) {
            remove("P");
            notes.push_back("# Original pressure P excluded by user; depth retained in metres");
        }
    }
    for (auto& o : oxygen) {
        if (o.units == 1 || o.units == 3)
            add(o.field + "_mg_L", o.mgL.column);
        if (o.units == 2 || o.units == 3)
            add(o.field + "_mL_L", o.mLL.column);
        notes.push_back("# Oxygen input: " + o.field + " percent saturation. Air pressure hPa=" + fmt(ap));
    }
    if (c.parConvert) {
        add("Par_umol_m2_s", parCells.column);
        notes.push_back(string("# PAR source unit: ") +
                        (c.parUnit == 1 ? "uEinstein/(m2*s); multiplier=1" : "uEinstein/(cm2*s); multiplier=10000") +
                        "; Output=umol photons/(m2*s)");
        if (!c.keepPar)
            remove("Par");
    }
    if (c.depthMethod == 1 || oxygenNeeded) {
        if (c.hasMissingTemperature)
            notes.push_back("# User-supplied temperature C=" + fmt(c.missingTemperature) +
                            "; applied only where measured temperature is missing");
        if (c.hasMissingSalinity)
            notes.push_back("# User-supplied salinity=" + fmt(c.missingSalinity) +
                            "; applied only where measured/calculated salinity is missing");
    }
    if (has("OF"))
        notes.push_back("# OF: Fluorescence (ug/L), native VYT units; no rescaling");
    if (has("OT"))
        notes.push_back("# OT: Turbidity (FTU), native VYT units; no rescaling");

    // Taken before the steps run, so removeExcluded removes only fields of the input, not new
    // columns.
    const vector<string> originalFields = table.fields;
    // Steps run in the order they were planned, so appends and removals match the checks made on
    // names.
    for (Step& step : steps) {
        if (step.column)
            append(table, step.name, std::move(*step.column));
        else
            removeField(table, step.name);
    }
    table.comments.insert(table.comments.end(), std::make_move_iterator(notes.begin()),
                          std::make_move_iterator(notes.end()));
    removeExcluded(table, originalFields, c);
    // Added last, after the conversion notes.
    if (table.reconstructed)
        table.comments.push_back(
            "# Full timestamps reconstructed from explicit logger header and interval; not measured per row");
}

} // namespace vyt
