#pragma once
// The register dialog "Automatic readout" without its widgets: the station
// register (loaded on the first show, saved after every change, a failed
// write reported), the station shown for editing and its confirmation, new
// and removed stations, the export, and the preparation of a run.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/comm/calllist/station_register.h"

namespace kvui {

class TdlgCallListLogic;

// What the "Setup stations" page shows of one station.
struct TStationFields {
    std::string Code, Phone, Number;
    uint8_t WeekDays = 0;
    uint32_t MonthDays = 0;
    bool operator==(const TStationFields&) const = default;
};

class TdlgAutoReadoutLogic {
public:
    std::vector<kvcomm::calllist::TRegStationRec> Stations;
    std::string DatabaseFolder;  // the register folder, ending in "/"
    std::string FilesPath;       // the read-out folder, ending in "/"
    int Selected = -1;

    // Reads the register; a file of an unknown version is reported
    // ("Database file version is unknown.") and leaves the register as it was.
    bool LoadStations();
    // Writes the register; a failure is reported with its reason. After a
    // register file that could not be read, the first save keeps that file
    // under its backup name.
    bool SaveStations();
    bool LoadFailed = false;

    TStationFields ShowStation() const;
    // The fields differ from the selected entry.
    bool Differs(const TStationFields& shown) const;
    // The fields into the selected entry, then saved.
    void StoreStation(const TStationFields& shown);

    // A new station from the name dialog; "" when added, else the error text
    // ("Station code empty", "Station code must be unique!").
    std::string AddStation(const std::string& name, const std::string& code);
    // The code the name dialog offers for a name: its first 4 letters, upper case.
    static std::string CodeFromName(const std::string& name);
    void RemoveStation();
    // Writes the export to `path`; false (reported) when it cannot.
    bool Export(const std::string& path);

    // Items of the check list: code, tab, name.
    std::vector<std::string> CheckListItems() const;

    // Fills the run's entries from the checked stations (by register index).
    // False, with the error shown, when the files folder is missing (then
    // `closeDialog` is set) or no station is checked.
    bool PrepareCallEntries(const std::vector<int>& checked, const std::string& retryText,
                            const std::string& retriesText, TdlgCallListLogic& run, bool& closeDialog);
    // Today's read time, or tomorrow's when it has passed (a time that does
    // not parse is 18:00).
    static kvdata::TDateTime StartAt(kvdata::TDateTime now, const std::string& readTime);
};

} // namespace kvui
