#pragma once
// The standard table export: the main window's averaged tables (standard
// depths, standard temperatures, standard-depth sections) of every series of
// the open set, or of the selected series, to text files, each series with
// its header block (Standard files) or the flat table lines alone (MSDOS
// files). The tables are written by the table writers of the data layer.
#include "terminal/export/folder_export.h"

// Table kinds as the Export menu passes them.
enum TStdTableExportKind { stkStdDepths = 1, stkStdTemps = 2, stkDepthSections = 3 };

// The export once its options are confirmed (contents, delimiter, file type
// of the export options dialog; the position and cast choices are not used):
// asks for the file (".txt" or ".prn" added to a name without "."), asks
// before replacing files and writes. The selection is put back afterwards,
// also when the user declined or writing failed; a write error is reported.
// Does nothing without an open set.
void ExportStdTable(int Kind, const TListExportChoices& Choices);
