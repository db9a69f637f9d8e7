/*
 * Edits the register of stations for automatic readout and prepares a call list from it. Stations
 * holds the register and Selected indexes the shown station, -1 when there is none. Each change
 * writes the whole register back at once. LoadFailed carries a failed load over to the next save.
 * PrepareCallEntries fills a call-list run from the checked stations and the typed retry settings,
 * and StartAt gives the first start time.
 */
#include "terminal/ui/core/calllist/auto_readout_logic.h"

#include <cmath>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/data/safe_file.h"
#include "terminal/ui/core/calllist/call_list_logic.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

namespace {

// Accepts leading blanks, one optional sign and then digits only, so "  -42" gives -42 while "4
// 2", "42 " and "" fail. Stopping past 100000000 keeps the value within int.
bool parseInt(const std::string& text, int& out)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    if (i >= text.size())
        return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || v > 100000000)
            return false;
        v = v * 10 + (text[i] - '0');
    }
    out = static_cast<int>(neg ? -v : v);
    return true;
}

// Windows-1252 holds each character in one byte, so the limit counts characters and the cut never
// splits a UTF-8 sequence.
std::string cutChars(const std::string& utf8, std::size_t max)
{
    std::string b = platform::utf8ToCp1252(utf8);
    if (b.size() > max)
        b.resize(max);
    return platform::cp1252ToUtf8(b);
}

} // namespace

bool TdlgAutoReadoutLogic::LoadStations()
{
    std::string why;
    const auto r = calllist::LoadStations(DatabaseFolder, Stations, &why);
    LoadFailed = r != calllist::LoadResult::Ok;
    if (r == calllist::LoadResult::VersionUnknown) {
        platform::showError(calllist::VersionUnknownText);
        return false;
    }
    if (r == calllist::LoadResult::Failed) {
        platform::showError(why);
        return false;
    }
    // After a load the first station, if any, is shown.
    Selected = Stations.empty() ? -1 : 0;
    return true;
}

bool TdlgAutoReadoutLogic::SaveStations()
{
    std::string why;
    if (calllist::SaveStations(DatabaseFolder, Stations, &why, LoadFailed)) {
        LoadFailed = false;
        return true;
    }
    platform::showError("The station register could not be saved: " + why);
    return false;
}

TStationFields TdlgAutoReadoutLogic::ShowStation() const
{
    TStationFields f;
    // An empty or invalid selection shows empty fields, and Differs then reports no change.
    if (Selected < 0 || Selected >= static_cast<int>(Stations.size()))
        return f;
    const auto& s = Stations[Selected];
    f.Code = s.Code;
    f.Phone = s.Phone;
    f.Number = std::to_string(s.NextFileNumber);
    f.WeekDays = s.WeekDays;
    f.MonthDays = s.MonthDays;
    return f;
}

bool TdlgAutoReadoutLogic::Differs(const TStationFields& shown) const
{
    if (Selected < 0 || Selected >= static_cast<int>(Stations.size()))
        return false;
    return !(shown == ShowStation());
}

void TdlgAutoReadoutLogic::StoreStation(const TStationFields& shown)
{
    if (Selected < 0 || Selected >= static_cast<int>(Stations.size()))
        return;
    auto& s = Stations[Selected];
    s.Version = 1;
    s.Code = calllist::StationCode(shown.Code);
    s.Phone = cutChars(platform::withoutLineBreaks(shown.Phone), calllist::MaxPhoneLength);
    int n = 0;
    // A number that does not parse or lies outside -32768 to 32767 keeps the stored one.
    if (parseInt(shown.Number, n) && n >= -32768 && n <= 32767)
        s.NextFileNumber = static_cast<int16_t>(n);
    // Only seven week-day bits and 31 month-day bits are kept.
    s.WeekDays = shown.WeekDays & 0x7F;
    s.MonthDays = shown.MonthDays & 0x7FFFFFFFu;
    SaveStations();
}

std::string TdlgAutoReadoutLogic::CodeFromName(const std::string& name)
{
    return cutChars(platform::upperAscii(name), calllist::MaxCodeLength);
}

std::string TdlgAutoReadoutLogic::AddStation(const std::string& name, const std::string& code)
{
    if (code.empty())
        return "Station code empty";
    // Uniqueness is checked on the cleaned, cut code, so two typed codes that clean to the same
    // one count as duplicates.
    const std::string c = cutChars(calllist::CleanCodeCharacters(code), calllist::MaxCodeLength);
    for (const auto& s : Stations)
        if (s.Code == c)
            return "Station code must be unique!";
    calllist::TRegStationRec r;
    r.Name = cutChars(name, calllist::MaxNameLength);
    r.Code = c;
    Stations.push_back(r);
    Selected = static_cast<int>(Stations.size()) - 1;
    SaveStations();
    return {};
}

void TdlgAutoReadoutLogic::RemoveStation()
{
    if (Selected < 0 || Selected >= static_cast<int>(Stations.size()))
        return;
    Stations.erase(Stations.begin() + Selected);
    SaveStations();
    // Removing the last station selects the new last one, or -1 when the register is empty.
    if (Selected >= static_cast<int>(Stations.size()))
        Selected = static_cast<int>(Stations.size()) - 1;
}

bool TdlgAutoReadoutLogic::Export(const std::string& path)
{
    const std::string text = calllist::ExportText(Stations);
    std::string why;
    if (WriteFileSafely(path, text.data(), text.size(), &why))
        return true;
    platform::showError("Cannot write " + path + ": " + why);
    return false;
}

std::vector<std::string> TdlgAutoReadoutLogic::CheckListItems() const
{
    std::vector<std::string> out;
    for (const auto& s : Stations)
        out.push_back(s.Code + "\t" + s.Name);
    return out;
}

bool TdlgAutoReadoutLogic::PrepareCallEntries(const std::vector<int>& checked, const std::string& retryText,
                                              const std::string& retriesText, TdlgCallListLogic& run,
                                              bool& closeDialog)
{
    closeDialog = false;
    std::error_code ec;
    if (FilesPath.empty() || !std::filesystem::is_directory(FilesPath, ec)) {
        platform::showError("Directory " + FilesPath + " is not available.");
        // A missing files folder closes the dialog; an empty selection only reports.
        closeDialog = true;
        return false;
    }
    run.Entries.clear();
    for (int i : checked)
        if (i >= 0 && i < static_cast<int>(Stations.size()))
            run.Entries.push_back({Stations[i].Code, 0, 0, csNone});
    int v = 0;
    // Unparsable text falls back to 15 minutes and 5 rounds; negative numbers are taken as typed.
    run.RetryMinutes = parseInt(retryText, v) ? v : 15;
    run.MaxRounds = parseInt(retriesText, v) ? v : 5;
    run.FilesPath = FilesPath;
    // The run is already filled when no station was chosen.
    if (run.Entries.empty()) {
        platform::showError("No stations selected.");
        return false;
    }
    return true;
}

TDateTime TdlgAutoReadoutLogic::StartAt(TDateTime now, const std::string& readTime)
{
    // Times are day fractions: without a valid "h:mm" the start is 0.75, which is 18:00. "06:30"
    // gives 390/1440, about 0.271, and at noon that start has passed, so it moves to the next day.
    double t = 0.75;
    const auto colon = readTime.find(':');
    int h = 0, m = 0;
    if (colon != std::string::npos && parseInt(readTime.substr(0, colon), h) &&
        parseInt(readTime.substr(colon + 1), m) && h >= 0 && h < 24 && m >= 0 && m < 60)
        t = (h * 60 + m) / 1440.0;
    TDateTime start = std::floor(now) + t;
    if (start < now)
        start += 1;
    return start;
}

} // namespace kvui
