#include "terminal/ui/core/views/export_options.h"

#include <algorithm>

namespace kvui {

const char* const TExportDlgLogic::ContentsItems[3] = {"All measurements in one file", "All series in separate files",
                                                       "Selected measurements"};
const char* const TExportDlgLogic::DelimiterItems[3] = {"Semicolon", "Tab", "Other"};
const char* const TExportDlgLogic::FileTypeItems[2] = {"Standard", "MSDOS"};

void TExportDlgLogic::PrepareForList(bool PositionsAvailable, bool PositionsOn)
{
    BoxesShown = true;
    PositionsAllowed = PositionsAvailable;
    Positions = PositionsOn && FileType == 0;
}

void TExportDlgLogic::PrepareForTables()
{
    BoxesShown = false;
}

void TExportDlgLogic::ChooseContents(int Item)
{
    Contents = std::clamp(Item, 0, 2);
}

void TExportDlgLogic::ChooseDelimiter(int Item)
{
    Delimiter = std::clamp(Item, 0, 2);
}

void TExportDlgLogic::ChooseFileType(int Item)
{
    FileType = std::clamp(Item, 0, 1);
    if (FileType == 1)
        Positions = false;
}

TListExportChoices TExportDlgLogic::Choices() const
{
    TListExportChoices c;
    c.Contents = Contents;
    c.Sep = ExportDelimiter(Delimiter, Other);
    c.Mode = FileType;
    c.IncludePositions = BoxesShown && PositionsEnabled() && Positions;
    c.MarkCast = BoxesShown && CastMarkEnabled() && CastMark;
    return c;
}

} // namespace kvui
