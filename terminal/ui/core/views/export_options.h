#pragma once
// The options dialog of the list and table exports ("File export") without
// its widgets: what is written (contents), the delimiter, the file type and
// the two boxes of the list export, with the rules that tie them together.
// The dialog only collects the choices; the export writers read them.
#include <string>

#include "terminal/export/folder_export.h"

namespace kvui {

class TExportDlgLogic {
public:
    static constexpr const char* Caption = "File export";
    static const char* const ContentsItems[3];
    static const char* const DelimiterItems[3];
    static const char* const FileTypeItems[2];

    // What the list export shows: the two boxes, "Include GPS position"
    // usable only when the selected series has a start position and checked
    // when GPS positions are shown.
    void PrepareForList(bool PositionsAvailable, bool PositionsOn);
    // What the table exports show: the two boxes out of view.
    void PrepareForTables();

    void ChooseContents(int Item);
    void ChooseDelimiter(int Item);
    // MSDOS clears "Include GPS position" and makes it unusable; Standard
    // makes it usable again where the caller allowed it.
    void ChooseFileType(int Item);

    bool OtherDelimiterEnabled() const { return Delimiter == 2; }
    bool PositionsEnabled() const { return FileType == 0 && PositionsAllowed; }
    bool CastMarkEnabled() const { return Contents != 0; }

    // The choices as the exports take them (the cast mark only while its box
    // is usable).
    TListExportChoices Choices() const;

    int Contents = 0;        // 0 all in one file, 1 series in separate files, 2 selected measurements
    int Delimiter = 0;       // 0 semicolon, 1 tab, 2 other
    std::string Other = "|"; // the "Other" delimiter, one character
    int FileType = 0;        // 0 Standard, 1 MSDOS
    bool BoxesShown = false; // "Include GPS position" and "Include U/D-cast" in view
    bool PositionsAllowed = true;
    bool Positions = true;   // "Include GPS position"
    bool CastMark = false;   // "Include U/D-cast"
};

} // namespace kvui
