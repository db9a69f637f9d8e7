// The end of a read-out: masking of read errors, the file name, the proof that
// the folder can be written, the overwrite question, and the writing of the
// series table and the measurement file set.
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/date_stamp.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/meas_write.h"
#include "terminal/data/recalc.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace kvcomm {

namespace {

// Creates and deletes an empty test file beside the chosen name. The test
// file's name is the set's with a time stamp; when that is longer than the
// file system allows (a set name near the limit) a short one in the same
// folder is tested instead.
bool folderWritable(const std::string& chosen)
{
    std::string base = StripFileExt(chosen);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + platform::localStamp("yymmddhhnnsszzz");
        if (attempt > 0)
            name += "_" + std::to_string(attempt);
        name += ".testfile";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == ENAMETOOLONG && platform::fileNameOf(base) != ".kv500-") {
            base = platform::folderOf(chosen, ".") + "/.kv500-";
            --attempt;
            continue;
        }
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::optional<std::string> chooseSetFile(const std::string& initialDir, const std::string& fileName)
{
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.filter = "Measurement Files (*.KV5)|*.KV5";
    c.defaultExt = "KV5";
    c.initialDir = initialDir;
    c.fileName = fileName;
    return platform::prompt().chooseFile(c);
}

} // namespace

bool TDownloadSession::chooseSetName(std::string& chosen, const std::string& offered)
{
    // The name is asked again after Retry on a folder that cannot be
    // written and after No to replacing an existing set, so a read-out is
    // not dropped for want of another name; only cancelling the choice (or
    // declining to retry) ends without saving.
    for (;;) {
        const auto name = chooseSetFile(SaveDialog.InitialDir, offered);
        if (!name)
            return false;
        if (!folderWritable(*name)) {
            const auto a = platform::ask("Not able to create file in " + platform::folderOf(*name, ".") + "/\r\n" + "Retry?",
                                         platform::Buttons::YesNo, platform::Icon::Error);
            if (a != platform::Answer::Yes)
                return false;
            continue;
        }
        const std::string base = StripFileExt(*name);
        SaveDialog.InitialDir = platform::folderOf(*name, ".") + "/";
        if (!MayReplaceFileCaseless(base + ".KV5"))
            continue;
        chosen = *name;
        MeasFileBase = base;
        return true;
    }
}

void TDownloadSession::prepareForSaving()
{
    // 6. Oxygen sent as a fraction by the older instruments becomes percent.
    if (HasOxygen && OxMax < 1.5 && MeasHeader.InstrumentNo < 200) {
        for (int32_t i = 0; i < MeasCount; ++i) {
            if (!OxBlocks[i / MeasBlockSize])
                continue;
            TOxRecord& o = OxRec(i);
            if (!IsMissing(o.OxSat))
                o.OxSat *= 100.0f;
        }
    }

    // 7. Series with impossible start dates.
    CheckSeriesDates();

    // 8. The ship's position as every series' start.
    if (const auto g = gpsPanel(); g && g->SaveGps) {
        const double lat = DegMinToDegrees(g->LatDeg, g->LatMin, false, g->LatNS);
        const double lon = DegMinToDegrees(g->LonDeg, g->LonMin, true, g->LonEW);
        if (lat > -91 && lon > -181)
            for (int32_t s = 1; s <= RefCount; ++s) {
                RefTable[s].StartLat = lat;
                RefTable[s].StartLon = lon;
            }
    }
}

bool TDownloadSession::saveSet(const std::string& chosen)
{
    saveFailedFile_ = MeasFileBase + ".KV5";
    saveFailedWhy_.clear();
    try {
        // 9. Derived values.
        if (SaveToFile)
            RecalcDerivedValues(MeasFileBase);

        // 11. The set's header and flags.
        OpenDialogFileName = chosen;
        MeasHeader.FileType = CurrentFileType;
        MeasHeader.OrigFileType = CurrentFileType;
        UpdateSensorFlags("");

        // 12. Positions per record come with a live log only.
        HasPosFile = UseGpsPos && saveGps() && LogMode;
        if (HasPosFile && LogMode) {
            DownloadPositions.Valid = true;
            DownloadPositions.StartLat = StartPosLat;
            DownloadPositions.StartLon = StartPosLon;
            DownloadPositions.EndLat = EndLat;
            DownloadPositions.EndLon = EndLon;
        }

        // 13. The measurement file set with its series table and settings,
        // all or nothing: a save that fails leaves an earlier set of the name
        // whole.
        if (!SaveToFile)
            return false;
        if (!WriteWholeSet(true, &saveFailedFile_)) {
            saveFailedWhy_ = MeasFileError();
            return false;
        }
    } catch (const std::exception& e) {
        saveFailedWhy_ = e.what();
        return false;
    }
    DeleteRawLog();
    return true;
}

bool TDownloadSession::FinishReadout()
{
    // 1. The store holds the records read; the selection starts again.
    Saved = false;
    MeasCount = std::min(std::max(RecordIndex, HighestIndex) + 1, MaxMeasCount);
    SelFirst = SelLast = 0;
    SelFirstNumber = 0;
    SelCount = SelRecordCount = 0;
    SelSeries = 0;

    // 2. Read errors: masked with the user's consent, or the read-out discarded.
    int32_t count = MeasCount;
    if (ErrorsSeen) {
        const bool mask = !Silent && platform::ask("Errors in readout. Do you want to mask these errors?",
                                                   platform::Buttons::YesNo,
                                                   platform::Icon::Question) == platform::Answer::Yes;
        if (!mask) {
            count = 0;
            EndSeen = true;
            if (!Silent)
                platform::warn("Check all connections and press F3 to start new readout.");
        } else {
            MaskErrors();
            count = MeasCount;
            if (Host.ShowErrorList)
                Host.ShowErrorList();
        }
    } else {
        RepairRecords();
        if (!ErrList.Empty() && !Silent) {
            platform::inform("Errors in readout will be masked!");
            if (Host.ShowErrorList)
                Host.ShowErrorList();
        }
    }

    // 3. Too little to keep.
    if (count < 2) {
        if (!ErrorsSeen && !DateError && !Silent)
            platform::inform("No data read from instrument.");
        return false;
    }

    // 4 and 5. The file name, a writable folder, and consent to replace. An
    // automatic read-out brings its own name; without one nothing is written
    // (a bare ".KV5" in whatever folder is current is no set).
    if (Silent && SaveToFile && platform::fileNameOf(MeasFileBase).empty()) {
        platform::trace("FinishReadout: no set name");
        platform::showError(NoSetNameText);
        EndSeen = true;
        return false;
    }
    std::string chosen = MeasFileBase + ".KV5";
    bool ok = false;
    for (bool first = true;; first = false) {
        // After a save that failed the dialog offers the name just tried.
        const std::string offered = first ? SaveFileName : platform::fileNameOf(chosen);
        if (!Silent && !chooseSetName(chosen, offered)) {
            EndSeen = true;
            return false;
        }
        if (first)
            prepareForSaving();
        ok = saveSet(chosen);

        // 10. The instrument goes back to its menu once, whether or not the
        // set was written.
        if (first && Link)
            Link->WriteText(" ");

        if (ok || !SaveToFile)
            break;
        // A save that failed left the earlier set as it was; the read-out is
        // still here and can be saved again, under this or another name.
        platform::trace("FinishReadout: " + saveFailedFile_ + " not written: " + saveFailedWhy_);
        if (Silent || platform::ask("Could not write " + saveFailedFile_ + "\r" + saveFailedWhy_ + "\r\nRetry?",
                                    platform::Buttons::YesNo, platform::Icon::Error) != platform::Answer::Yes) {
            EndSeen = true;
            break;
        }
    }
    const bool kept = !SaveToFile && Silent && KeepUnsaved;

    // 14. The first series is selected and the views are told.
    SelSeries = 1;
    CurSeries = 1;
    NySerie(ReadMask0Depth());
    if (RefCount >= 1)
        SelInterval = RefTable[1].Interval;
    ComputeSelectionStats();
    RecordsLoaded = true;
    SetShown = true;
    SelectionValid = true;
    RefTableLoaded = true;
    if (Host.SeriesLoaded)
        Host.SeriesLoaded();
    BuildColumnTitles();

    // 15. A calibration read-out without a name is kept in memory only.
    Saved = ok;
    return ok || kept;
}

// ---- the end of a read-out ---------------------------------------------------

void TDownloadSession::stopForFullStore()
{
    // Nothing more fits: the instrument is stopped and what was read is kept.
    send("G");
    if (!Silent)
        platform::warn(StoreFull ? DownloadStoreFullText : DownloadSeriesFullText);
    endOfReadout();
}

void TDownloadSession::endOfReadout()
{
    StopTimer();
    LineState = lsEnded;
    Reading = false;
    DumpActive = false;
    RefCount = SeriesCount;
    RefTableLoaded = true;
    if (HighestIndex > RecordIndex)
        RecordIndex = HighestIndex;
    tellPassedOver();
    if (RecordIndex > 0 && LogMode && UseGpsPos) {
        Page = TDownloadPage::EndPos;
        if (const auto p = gpsPanel())
            EndPosEdits = *p;
        changed();
        return;
    }
    if (RecordIndex > 0) {
        const bool ok = FinishReadout();
        afterFinish(ok);
        if (RecordIndex > 0 && !LogMode)
            ModalResult = mrOK;
    } else {
        // No data line, or a single one: nothing is saved (a live log is kept
        // by FormClose).
        ModalResult = mrOK;
    }
    changed();
}

void TDownloadSession::afterFinish(bool ok)
{
    if (ok) {
        if (HasOP && !Silent && Host.ShowOptionalChannels)
            Host.ShowOptionalChannels();
        ModalResult = mrOK;
        SaveToFile = true;
    } else {
        ModalResult = mrCancel;
        SaveToFile = false;
        RecordIndex = 0;
        MeasCount = 0;
    }
}

void TDownloadSession::OkBtn3Click()
{
    double lat = 0, lon = 0;
    if (UseGpsPos) {
        lat = DegMinToDegrees(EndPosEdits.LatDeg, EndPosEdits.LatMin, false, EndPosEdits.LatNS);
        if (lat < -90 || lat > 90) {
            platform::showError("Error in latitude field. Use ## deg and ##.### decimal minutes.");
            return;
        }
        lon = DegMinToDegrees(EndPosEdits.LonDeg, EndPosEdits.LonMin, true, EndPosEdits.LonEW);
        if (lon < -180 || lon > 180) {
            platform::showError("Error in longitude field. Use ### deg and ##.### decimal minutes.");
            return;
        }
    }
    EndLat = lat;
    EndLon = lon;
    const bool ok = FinishReadout();
    if (ok && HasOP && Host.ShowOptionalChannels)
        Host.ShowOptionalChannels();
    ModalResult = mrOK;
    changed();
}

void TDownloadSession::CancelBtn3Click()
{
    EndLat = 0;
    EndLon = 0;
    const bool ok = FinishReadout();
    if (ok && HasOP && Host.ShowOptionalChannels)
        Host.ShowOptionalChannels();
    ModalResult = mrOK;
    changed();
}

} // namespace kvcomm
