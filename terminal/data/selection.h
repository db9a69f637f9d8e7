#pragma once
// The selection that every list, table, graph, print and export works on: a
// series of the open set and a contiguous range of its records (the
// variables live in globals.h). NySerie selects a whole series, optionally
// without the records at its start and end that are shallower than the
// masking depth. The selection dialog's rules, without its widgets, are
// TSelectDlg (terminal/ui/core/views/select_logic.h).
#include <cstdint>
#include <string>

namespace kvdata {

// Records shallower than this (m) are masked at both ends of a series
// (settings "Options"/"MinDybdeForslag", default 0.2).
extern double MinDepthSuggestion;

// The masking check box ("Select"/"Mask0Depth", default true; the text of a
// number is taken too, as by the other settings).
bool ReadMask0Depth();
void WriteMask0Depth(bool Checked);

// Selects the whole series SelSeries into SelFirst, SelLast, SelFirstNumber,
// SelRecordCount and SelCount; with Mask, the range runs from the first to
// the last record at or below MinDepthSuggestion (the whole series when no
// record is that deep). Depths are taken with the series cursor where the
// caller left it. CurSeries, SelUpCast and SelInterval are not touched.
// Nothing happens when SelSeries is not a series of the table.
void NySerie(bool Mask);

// "Mask measurements with depth less than 0.2m" (the user's decimal separator).
std::string MaskCaption();

// The series list row of series s (1-based): number, first and last
// measurement number and record count as right-aligned columns (each ended
// by char 11), then TAB, the start date "yy.mm.dd", TAB, the start time
// "hh:mm:ss".
std::string SeriesListRow(int32_t s);

} // namespace kvdata
