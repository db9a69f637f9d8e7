#pragma once
// Splitting a measurement set before one of its series: the earlier series go
// to the first output set, that series and the later ones to the second. The
// input is not changed. The outputs get the input's header and their share of
// the records and companions; when the header names an optional channel, also
// their share of its values and a copy of the settings file. They have no
// series table, so theirs is built from the records when they are opened.
//
// Every input is checked before any output is touched; the new files are all
// complete before the first takes its place (an existing file of an output's
// name keeps its backup name), and a cancel or a failure writes nothing.
#include <cstdint>
#include <string>

namespace kvdata {

enum class TSplitResult { Done, InvalidSplitPoint, BlankOutput, SameOutputs, EmptyInput, Failed, Cancelled };

// Splits InBase, whose series table is the one loaded (RefTable), before
// series `Series`. The messages of the refusals are SplitMessage's.
TSplitResult SplitMeasFileSet(const std::string& InBase, const std::string& File1, const std::string& File2,
                              int32_t Series, std::string* why = nullptr);

// The message shown for a refusal ("Invalid split point", "Blank output file
// name", ...); empty for Done and Cancelled.
std::string SplitMessage(TSplitResult r, const std::string& InBase, const std::string& why);

} // namespace kvdata
