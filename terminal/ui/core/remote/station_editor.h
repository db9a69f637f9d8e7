#pragma once
// The logic of the station editor ("Edit station"): a new station, or the
// changes to an existing one, in the remote read-out's station list. The
// window shows these fields and calls the handlers; a check box or the
// relation set from code runs its handler as a click would.
//
// OK checks everything first and writes only when the station is accepted,
// so a refused OK followed by Cancel leaves the list exactly as it was.
#include <cstdint>
#include <functional>
#include <string>

namespace kvcomm {
class TQrTCPread;
}

namespace kvui {

class TDlgEditStnLogic {
public:
    kvcomm::TQrTCPread* ReadOut = nullptr;  // the component whose list is edited

    // ---- set by the caller before showing
    int32_t EditMode = 1;       // 0 edit StationIndex, 1 new station
    int32_t StationIndex = -1;

    // ---- the controls
    std::string edtName, edtFolder, edtPrefix, edtUrl, edtDays, edtUser, edtPass, edtInt;
    int cbType = 0;      // 0 Q61, 1 KTR9
    int rgRelasjon = 0;  // 0 stand alone, 1 reference, 2 slave
    bool cbFTP = false, cbInt = false, cbActive = false;
    bool edtNameReadOnly = false;
    bool rgRelasjonEnabled = true, cbFTPEnabled = true, edtDaysEnabled = false, edtIntEnabled = true,
         cbIntEnabled = true;
    std::string lblPrefix = "Filename prefix";
    enum class TFocus { None, Type, Name, Folder } Focus = TFocus::None;
    bool ActiveTicked = false;

    static constexpr const char* kDefaultUrl = "10.0.0.1";
    static constexpr int kTextLimit = 40, kUrlLimit = 100, kFolderLimit = 255;

    // ---- handlers
    void FormCreate();
    // False: the dialog closes at once with Cancel (edit mode, no such station).
    bool FormShow();
    void cbTypeChange();
    void rgRelasjonClick();
    void cbFTPClick();
    void cbIntClick();
    void cbActiveClick();
    // Changes made as a user's click would make them (each runs its handler
    // when the state changes).
    void SetType(int index);
    void SetRelation(int index);
    void SetFtp(bool on);
    void SetAutoInterval(bool on);
    void SetActive(bool on);
    // The folder button: `choose` asks for a folder starting at the given one.
    void LoadBtnClick(const std::function<bool(const std::string& start, std::string& chosen)>& choose);
    // True: the dialog closes with OK (the list changed). False: it stays
    // open, nothing changed, and the reason was shown.
    bool OKBtnClick();
};

} // namespace kvui
