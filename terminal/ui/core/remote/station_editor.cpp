#include "terminal/ui/core/remote/station_editor.h"

#include <algorithm>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/prompt.h"
#include "terminal/comm/remote/station_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/ui/core/remote/remote_text.h"

using namespace kvdata;
using namespace kvcomm;

using namespace remote;

namespace kvui {

namespace {

const char kOneReference[] =
    "Det kan bare defineres en Referansestasjon.\r\nSl\xC3\xA5 av referansemerket p\xC3\xA5 den andre stasjonen f\xC3\xB8r "
    "du setter denne til referanse.";
const char kNoReference[] = "Det er ikke definert noen referansestasjon.\r\nHusk \xC3\xA5 merke en stasjon som referanse.";
const char kEnterName[] = "Skriv inn stasjonsnavn.";
const char kNameTaken[] = "Stasjonsnavnet finnes fra f\xC3\xB8r. Skriv inn nytt stasjonsnavn.";
const char kChooseFolder[] = "Choose the folder for the station's data files.";

// The first `n` characters of UTF-8 text.
std::string cut(const std::string& s, std::size_t n)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n)
                return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

} // namespace

void TDlgEditStnLogic::FormCreate()
{
    cbType = 0;
    StationIndex = -1;
}

void TDlgEditStnLogic::SetType(int index)
{
    if (index == cbType)
        return;
    cbType = index;
    cbTypeChange();
}

void TDlgEditStnLogic::SetRelation(int index)
{
    if (index == rgRelasjon)
        return;
    rgRelasjon = index;
    rgRelasjonClick();
}

void TDlgEditStnLogic::SetFtp(bool on)
{
    if (on == cbFTP)
        return;
    cbFTP = on;
    cbFTPClick();
}

void TDlgEditStnLogic::SetAutoInterval(bool on)
{
    if (on == cbInt)
        return;
    cbInt = on;
    cbIntClick();
}

void TDlgEditStnLogic::SetActive(bool on)
{
    if (on == cbActive)
        return;
    cbActive = on;
    cbActiveClick();
}

void TDlgEditStnLogic::cbTypeChange()
{
    SetRelation(0);
    if (cbType == kTypeKtr9) {
        rgRelasjonEnabled = false;
        cbFTPEnabled = true;
    } else {
        rgRelasjonEnabled = true;
        SetFtp(false);
        cbFTPEnabled = true;
        edtDaysEnabled = false;
    }
}

void TDlgEditStnLogic::rgRelasjonClick()
{
    if (rgRelasjon == kSlave) {
        edtInt.clear();
        edtIntEnabled = false;
        SetAutoInterval(true);
        cbIntEnabled = false;
    } else {
        edtIntEnabled = true;
        cbIntEnabled = true;
    }
}

void TDlgEditStnLogic::cbFTPClick()
{
    edtDaysEnabled = cbFTP;
    lblPrefix = cbFTP ? "Subfolder name" : "Filename prefix";
}

void TDlgEditStnLogic::cbIntClick()
{
    edtIntEnabled = !cbInt;
}

void TDlgEditStnLogic::cbActiveClick()
{
    ActiveTicked = cbActive;
}

bool TDlgEditStnLogic::FormShow()
{
    ActiveTicked = false;
    if (!ReadOut)
        return false;
    if (EditMode == 0) {
        if (StationIndex < 0 || StationIndex >= static_cast<int32_t>(ReadOut->Stations.size()))
            return false;
        const TCPlogStnArrRec& s = ReadOut->Stations[static_cast<std::size_t>(StationIndex)];
        SetType(s.StnType == kTypeKtr9 ? 1 : 0);
        cbTypeChange();
        SetRelation(std::min<int>(s.StnRelation, 2));
        SetFtp(s.StnUseFtp == 1);
        edtDays = s.StnSyncDays == 0 ? "All" : std::to_string(s.StnSyncDays);
        cbFTPClick();
        edtName = s.StnName;
        edtPrefix = s.StnPrefix;
        edtUser = s.StnUser;
        edtPass = s.StnPassword;
        edtUrl = s.StnUrl;
        edtFolder = s.StnFolder;
        if (s.StnInterval < 0) {
            edtInt.clear();
            SetAutoInterval(true);
            edtIntEnabled = false;
        } else {
            edtInt = std::to_string(s.StnInterval);
            SetAutoInterval(false);
            edtIntEnabled = true;
        }
        SetActive(s.StnActive != 0);
        Focus = TFocus::Type;
        edtNameReadOnly = true;
    } else {
        edtDays = "All";
        SetFtp(false);
        cbFTPClick();
        edtNameReadOnly = false;
        SetType(0);
        cbTypeChange();
        edtName.clear();
        edtPrefix.clear();
        edtUser.clear();
        edtPass.clear();
        edtUrl = kDefaultUrl;
        Focus = TFocus::Name;
    }
    return true;
}

void TDlgEditStnLogic::LoadBtnClick(const std::function<bool(const std::string&, std::string&)>& choose)
{
    std::error_code ec;
    if (edtFolder.empty() || !std::filesystem::is_directory(edtFolder, ec))
        edtFolder = TQrTCPread::StationFileFolder();
    std::string chosen;
    if (!choose || !choose(edtFolder, chosen))
        return;
    edtFolder = IncludeTrailingPathDelimiter(chosen);
}

bool TDlgEditStnLogic::OKBtnClick()
{
    if (!ReadOut)
        return false;
    TTCPlogStnArr& list = ReadOut->Stations;
    const bool editing = EditMode == 0;
    if (editing && (StationIndex < 0 || StationIndex >= static_cast<int32_t>(list.size())))
        return false;

    // The record as the controls give it.
    TCPlogStnRec r;
    if (editing)
        r = list[static_cast<std::size_t>(StationIndex)];
    r.StnType = static_cast<uint8_t>(cbType == 1 ? kTypeKtr9 : kTypeQ61);
    r.StnName = cut(edtName, kTextLimit);
    r.StnPrefix = cut(edtPrefix, kTextLimit);
    r.StnUser = cut(edtUser, kTextLimit);
    r.StnPassword = cut(edtPass, kTextLimit);
    r.StnUrl = cut(edtUrl, kUrlLimit);
    r.StnFolder = cut(edtFolder, kFolderLimit);
    r.StnRelation = static_cast<uint8_t>(std::clamp(rgRelasjon, 0, 2));
    r.StnUseFtp = cbFTP ? 1 : 0;
    r.StnSyncDays = std::max(0, WholeNumber(edtDays, 0));
    r.StnInterval = cbInt ? -1 : WholeNumber(edtInt, 10);
    r.StnActive = cbActive ? 1 : 0;

    // Checks, before anything is written.
    if (!editing) {
        if (r.StnName.empty()) {
            platform::showError(kEnterName);
            Focus = TFocus::Name;
            return false;
        }
        for (const auto& s : list)
            if (SameTextUtf8(s.StnName, r.StnName)) {
                platform::showError(kNameTaken);
                Focus = TFocus::Name;
                return false;
            }
    }
    // Without a folder the station's files would land in whatever folder
    // the program happens to work in.
    if (r.StnFolder.find_first_not_of(' ') == std::string::npos) {
        platform::showError(kChooseFolder);
        Focus = TFocus::Folder;
        return false;
    }
    for (const auto& [text, what] : std::initializer_list<std::pair<const std::string*, const char*>>{
             {&r.StnName, "name"}, {&r.StnPrefix, "prefix"}, {&r.StnUser, "user name"},
             {&r.StnPassword, "password"}, {&r.StnUrl, "URL"}, {&r.StnFolder, "folder"}}) {
        if (!platform::fitsCp1252(*text)) {
            platform::showError(std::string("The station's ") + what +
                                " holds characters the station file cannot keep (it keeps those of Windows-1252).");
            return false;
        }
    }
    bool slave = r.StnRelation == kSlave, reference = r.StnRelation == kReference;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (editing && static_cast<int32_t>(i) == StationIndex)
            continue;
        if (list[i].StnRelation == kSlave)
            slave = true;
        if (list[i].StnRelation == kReference) {
            if (reference) {
                platform::showError(kOneReference);
                return false;
            }
            reference = true;
        }
    }
    if (slave && !reference)
        platform::showError(kNoReference);  // a reminder: the station is still accepted

    const TDateTime now = ReadOut->Now();
    if (editing) {
        TCPlogStnArrRec& s = list[static_cast<std::size_t>(StationIndex)];
        // The read in progress of this station was asked for with the old settings.
        if (ReadOut->StationBeingRead() == StationIndex)
            ReadOut->DiscardRead();
        if (ActiveTicked)
            r.StnNextRead = now;
        if (r.StnRelation == kSlave)
            r.StnNextRead = kNeverDue;
        static_cast<TCPlogStnRec&>(s) = r;
    } else {
        TCPlogStnArrRec s;
        static_cast<TCPlogStnRec&>(s) = r;
        s.StnVersion = kStationRecordVersion;
        s.StnLastRead = 0;
        s.StnReportedInterval = 0;
        s.StnLastProfile = 0;
        s.StnNextRead = r.StnRelation == kSlave ? kNeverDue : now;
        s.StoredImage.clear();
        TQrTCPread::InitStationData(s);
        list.push_back(std::move(s));
    }
    return true;
}

} // namespace kvui
