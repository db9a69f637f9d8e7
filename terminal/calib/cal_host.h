#pragma once
// What the calibration dialog needs of the program around it besides the
// instrument link and the terminal: the data folder of its file dialogs, the
// local time of its file names, and for the instrument read-outs the
// auxiliary link, the reference port, the main window's set handling and the
// download dialog in its calibration mode. An empty member is skipped.
#include <functional>
#include <string>

#include "terminal/data/date_time.h"

namespace kvcomm {
class TQrObjComm;
}

struct TCalHost {
    // The folder of the measurement files, where the file dialogs start; a
    // file saved or loaded makes its folder the data folder.
    std::function<std::string()> DataFolder;
    std::function<void(const std::string& folder)> SetDataFolder;
    // The local date and time (the clock when empty).
    std::function<kvdata::TDateTime()> Now;
    // The hourglass while a read-out runs.
    std::function<void(bool on)> Hourglass;

    // ---- the instrument read-outs
    kvcomm::TQrObjComm* AuxComm = nullptr;
    // The serial port number of the reference instrument.
    std::function<int()> RefInstPort;
    // The main window forgets its set; takes a new one; shows its list.
    std::function<void()> CloseSeriesFile;
    std::function<void()> SeriesLoaded;
    std::function<void()> ShowList;
    // Empties, closes and frees the multigraph window when there is one.
    std::function<void()> CloseMultigraph;
    // The download dialog in its calibration mode, shown modally: it reads the
    // instrument's memory over the instrument link without asking or showing
    // anything (read errors masked), writes the set under MeasFileBase when
    // `autoSave`, and leaves what it read as the loaded set. Afterwards its
    // flags are back in their normal state. Returns the modal result (2 when
    // the user cancelled). The read-outs are offered only when it is there.
    std::function<int(bool autoSave)> CalibrationDownload;
};
