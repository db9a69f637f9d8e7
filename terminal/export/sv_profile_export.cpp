/*
 * Drives the sound velocity profile export from the command to a file or the auxiliary port.
 * TFileCommDlgLogic holds the output dialog's format list, content choice and port, and
 * TdlgASVPLogic holds and checks the ASVP header fields. TPortOutput opens the auxiliary link and
 * later returns both links to their earlier state. ExportSonarProfile shows the dialogs through
 * host callbacks and builds points and header with the sv_profile functions. It then sends each
 * text piece to the port, or joins the pieces into one file write.
 */
#include "terminal/export/sv_profile_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/export_file.h"

using namespace kvdata;
using namespace kvcomm;

// ---- the output dialog -------------------------------------------------------

TFileCommDlgLogic::TFileCommDlgLogic()
{
    // Only the fixed block formats are listed here; FormShow appends the sonar line formats on its
    // first call.
    for (int f = 0; f < FixedProfileFormatCount; ++f)
        Items.push_back(ProfileFormatName(f));
}

void TFileCommDlgLogic::FormShow(bool UpCast)
{
    ContentItem0 = UpCast ? "Up-cast" : "Down-cast";
    // FixedCount 0 marks the first show, so the line formats are added once and the list ends at
    // FixedProfileFormatCount + SonarFormatCount entries. A stale ItemIndex falls back to the
    // first format.
    if (FixedCount == 0) {
        FixedCount = static_cast<int>(Items.size());
        for (int n = 0; n < SonarFormatCount; ++n)
            Items.push_back(ProfileFormatName(FixedProfileFormatCount + n));
    }
    if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size()))
        ItemIndex = 0;
}

void TFileCommDlgLogic::ComboBox1Change()
{
    // Choosing SSP sets Content 1, which makes ExportSonarProfile take all records of the
    // selection. Other formats leave the choice as it was.
    if (ItemIndex == sbfSsp)
        Content = 1;
}

void TFileCommDlgLogic::SetPort(bool AuxPortEnabled, bool Network, const std::string& PortName)
{
    PortEnabled = AuxPortEnabled;
    NetworkGlyph = Network;
    // A network link shows its own name; a serial one shows the fixed CommPortCaption.
    PortCaption = Network ? PortName : std::string(CommPortCaption);
}

void TFileCommDlgLogic::RestoreFormat(int Stored)
{
    // Only a fixed block format number is restored; any other value leaves the dialog's format
    // unchanged.
    if (Stored < 0 || Stored >= FixedProfileFormatCount)
        return;
    ItemIndex = Stored;
    if (Stored == sbfSsp)
        Content = 1;
}

// ---- the ASVP header dialog ----------------------------------------------------

void TdlgASVPLogic::Prefill(bool HasStartPos, double Latitude, double Longitude, TDateTime Now)
{
    // The text fields hold the magnitude with six decimals and a hemisphere letter from the sign:
    // -12.5 gives "12.500000" and "S". Radius starts at "0" and validity is off. The period runs
    // from Now to Now + 0.5.
    prefillLat_ = HasStartPos ? Latitude : -999;
    prefillLon_ = HasStartPos ? Longitude : -999;
    if (!IsMissing(prefillLat_)) {
        Lat = FormatFixed(std::fabs(prefillLat_), 6);
        NS = prefillLat_ < 0 ? "S" : "N";
    } else {
        Lat.clear();
        NS.clear();
    }
    if (!IsMissing(prefillLon_)) {
        Long = FormatFixed(std::fabs(prefillLon_), 6);
        EW = prefillLon_ < 0 ? "W" : "E";
    } else {
        Long.clear();
        EW.clear();
    }
    Radii = "0";
    ValidFromTo = false;
    DateFrom = TimeFrom = Now;
    DateTo = TimeTo = Now + 0.5;
}

namespace {

TDateTime joined(TDateTime date, TDateTime time)
{
    // Takes the whole part of date plus the fractional part of time: date 45000.7 with time
    // 45001.25 gives 45000.25.
    return std::floor(date) + (time - std::floor(time));
}

} // namespace

TdlgASVPLogic::TField TdlgASVPLogic::OKBtnClick()
{
    // Fields are checked in the order latitude, longitude, radius, period. The first failure is
    // reported and its field returned; fNone means all passed. The period is checked even when
    // ValidFromTo is off.
    if (!TypedNumberField(Lat, 6, true)) {
        platform::showError("Invalid data in latitude.");
        return fLat;
    }
    if (!TypedNumberField(Long, 6, true)) {
        platform::showError("Invalid data in longitude.");
        return fLong;
    }
    double radius = 0;
    if (!TypedNumberField(Radii, 0, true, &radius)) {
        platform::showError("Invalid data in radii.");
        return fRadii;
    }
    // Rounded to a whole number; beyond the range of llround the text stays
    // as written above, a whole number the header takes as none (Result).
    if (std::fabs(radius) < 9.0e18)
        Radii = std::to_string(std::llround(radius));
    if (joined(DateFrom, TimeFrom) > joined(DateTo, TimeTo)) {
        platform::showError("Valid-to is before Valid-from.");
        return fDateFrom;
    }
    return fNone;
}

TAsvpHeader TdlgASVPLogic::Result() const
{
    TAsvpHeader h;
    double v = 0;
    // Unparsable coordinates become 0. "S" or "W", in any letter case, negates.
    h.Lat = ParseTypedNumber(Lat, v) ? v : 0;
    if (platform::upperAscii(NS) == "S")
        h.Lat = -h.Lat;
    h.Lon = ParseTypedNumber(Long, v) ? v : 0;
    if (platform::upperAscii(EW) == "W")
        h.Lon = -h.Lon;
    // A radius that is no integer of the header's 32 bits is 0, as a text
    // that is no integer at all.
    long long r = 0;
    h.Radius = ParseTypedInteger(Radii, r) && r >= INT32_MIN && r <= INT32_MAX ? static_cast<int32_t>(r) : 0;
    // Without ValidFromTo both times stay 0, which the ASVP header writes as "0".
    if (ValidFromTo) {
        h.ValidFrom = joined(DateFrom, TimeFrom);
        h.ValidTo = joined(DateTo, TimeTo);
    }
    return h;
}

// ---- the command ------------------------------------------------------------------

namespace {

bool sameSerialPort(TQrObjComm& a, TQrObjComm& b)
{
    // Only two serial links on the same non-zero port number count; a network link never matches.
    return !a.UseIP() && !b.UseIP() && a.Port() != 0 && a.Port() == b.Port();
}

// Puts the links back as they were before a port output.
class TPortOutput {
public:
    TPortOutput(TQrObjComm* inst, TQrObjComm* aux) : inst_(inst), aux_(aux)
    {
        // The open states at construction are what Restore returns to.
        instWasOpen_ = inst_ && inst_->IsOpen();
        auxWasOpen_ = aux_ && aux_->IsOpen();
    }

    // Opens the auxiliary link, closing the instrument link when both use
    // one serial port. False when it does not open.
    bool Open()
    {
        if (!aux_)
            return false;
        if (inst_ && inst_->IsOpen() && sameSerialPort(*inst_, *aux_))
            inst_->Close();
        if (!aux_->IsOpen())
            aux_->Open();
        // opened_ is set even when the open fails, so Restore still reopens an instrument link
        // closed above.
        opened_ = true;
        return aux_->IsOpen();
    }

    bool Send(const std::string& bytes) { return aux_ && aux_->IsOpen() && aux_->WriteText(bytes); }

    // Closes the auxiliary link only if it was closed before. Reopens the instrument link if it
    // was open before and is closed now, first closing an auxiliary link on the same serial port.
    // Does nothing unless Open ran, and acts once per Open.
    void Restore()
    {
        if (!opened_)
            return;
        if (aux_ && !auxWasOpen_)
            aux_->Close();
        if (inst_ && instWasOpen_ && !inst_->IsOpen()) {
            if (aux_ && aux_->IsOpen() && sameSerialPort(*inst_, *aux_))
                aux_->Close();
            inst_->Open();
        }
        opened_ = false;
    }

private:
    TQrObjComm* inst_;
    TQrObjComm* aux_;
    bool instWasOpen_ = false;
    bool auxWasOpen_ = false;
    bool opened_ = false;
};

void reportError(const std::string& text)
{
    platform::trace(text);
    if (!BatchMode)
        platform::showError(text);
}

} // namespace

void ExportSonarProfile(TSonarProfileHost& Host)
{
    // Without records or a dialog, only the no-data text appears, and only outside batch mode.
    if (!RecordsLoaded || !Host.Dialog) {
        if (!BatchMode)
            platform::showError(NoProfileDataText);
        return;
    }
    TFileCommDlgLogic& dlg = *Host.Dialog;
    // The stored line format decides the closing line end when a fixed block format is sent to the
    // port.
    const int remembered = Host.CurrentLineFormat;

    const bool network = Host.AuxComm && Host.AuxComm->UseIP();
    dlg.SetPort(Host.AuxPortEnabled, network, Host.AuxComm ? Host.AuxComm->FPortName() : std::string());
    dlg.FormShow(SelUpCast);
    // Output goes to the port only when the dialog callback exists, returns true and the port is
    // enabled; otherwise a file is chosen. The format is stored before any cancel.
    const bool toPort = Host.ShowOutputDialog && Host.ShowOutputDialog(dlg) && dlg.PortEnabled;
    const int fmt = dlg.ItemIndex;
    const bool allSel = dlg.Content == 1;
    if (Host.StoreBlockFormat)
        Host.StoreBlockFormat(fmt);

    TPortOutput port(Host.InstComm, Host.AuxComm);
    std::string fileName;
    if (toPort) {
        if (!port.Open()) {
            reportError("The auxiliary port could not be opened.");
            port.Restore();
            return;
        }
    } else {
        const std::optional<std::string> chosen =
            ChooseExportFile(ProfileFormatTitle(fmt), ProfileFormatFilter(fmt), MeasFileBase);
        if (!chosen)
            return;
        fileName = WithDefaultExtension(*chosen, ProfileFormatExtension(fmt));
        if (!MayReplaceFile(fileName))
            return;
    }

    // The selection's first and last record numbers map to store indexes, which BuildProfilePoints
    // clamps to the store.
    const int32_t first = FindRecordIndex(SelFirstNumber);
    const int32_t last = FindRecordIndex(SelFirstNumber + SelCount - 1);
    const std::vector<TProfilePoint> points = BuildProfilePoints(first, last, allSel, SelUpCast, SelDeepestIndex);
    // The line formats (all but the S01 datagram) have no header or trailer:
    // a profile without points is an empty file, or at the port only the
    // closing line end. Every other format needs a point it can write to say
    // anything: without one nothing goes out, not even its header.
    const bool headerless = fmt >= FixedProfileFormatCount && fmt - FixedProfileFormatCount != slfKongsbergS01;
    if (!headerless && std::none_of(points.begin(), points.end(),
                                    [fmt](const TProfilePoint& p) { return ProfilePointWritable(fmt, p); })) {
        ReportNoProfileData();
        port.Restore();
        return;
    }

    TProfileHeader header = ProfileHeaderOfSelection(first, last);
    header.KvHeading = Host.KvHeading;
    header.AveragesShown = Host.AveragesShown;
    header.LineContext = Host.LineContext;
    // Copying the host's context replaces the DepthDecimals that ProfileHeaderOfSelection set, so
    // it is set again.
    header.LineContext.DepthDecimals = VertParam.Decimals;
    if (fmt == sbfAsvp || fmt == sbfAsvpSis) {
        TdlgASVPLogic asvp;
        // Prefilled from the series start position. A missing or declined dialog gives
        // CancelResult.
        asvp.Prefill(HasStartPos, header.StartLat, header.StartLon, Host.Now ? Host.Now() : LocalNow());
        header.Asvp = Host.ShowAsvpDialog && Host.ShowAsvpDialog(asvp) ? asvp.Result() : asvp.CancelResult();
    }

    const std::vector<std::string> pieces = ProfileTextPieces(fmt, points, header);

    if (toPort) {
        bool sent = true;
        // Pieces go out one write each, and sending stops at the first failure. A final CR LF
        // follows unless the S01 datagram is in effect.
        for (const std::string& piece : pieces)
            if (!(sent = port.Send(piece)))
                break;
        const int inEffect = fmt >= FixedProfileFormatCount ? fmt - FixedProfileFormatCount : remembered;
        if (sent && inEffect != slfKongsbergS01)
            sent = port.Send("\r\n");
        if (!sent)
            reportError("The sound velocity profile could not be sent to the auxiliary port.");
        port.Restore();
        return;
    }

    std::string bytes;
    for (const std::string& piece : pieces)
        bytes += piece;
    // Pieces are joined into one write. Only EExportWriteError is reported here; other exceptions
    // pass to the caller.
    try {
        WriteExportFile(fileName, bytes);
    } catch (const EExportWriteError& e) {
        reportError(e.what());
    }
}
