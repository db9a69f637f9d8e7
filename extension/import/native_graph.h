#pragma once
// What the library's graph of an imported set shows, without widgets: the
// fields offered in the ten selectors, the fields a new graph starts with
// (the single graph prefers the quantity group of the command), its graph
// base, and the points of one slot. The window part (the terminal program's
// multigraph with the selector panel on top) is
// extension/import/ui/native_graph_window.h.
#include "extension/import/vyt_data.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vytnative {

inline constexpr int kSlotCount = 10;
using Slots = std::array<int, kSlotCount>;  // field index per slot, -1 unused

// The fields offered in the selectors: every field except DATE, TIME and
// those ending in "_DATE", "_TIME" or "_separator", in field order.
std::vector<int> graphColumns(const vyt::Data& data);

// The slots of a new graph: one field (single graph) or up to ten
// (multigraph), skipping counters and time differences; the single graph of
// a quantity group (-1: the graph buttons) takes the group's preferred fields.
Slots openSlots(const vyt::Data& data, const std::vector<int>& columns, bool single, int group);

// The field index of the depth base: "Depth_m", else "P", else -1.
int depthField(const vyt::Data& data);

// The graph-base choice of a new graph: 0 depth (when asked for and the set
// has a depth field), 1 time.
int graphBaseIndex(const vyt::Data& data, bool depthRequested);

// The depth option's caption and whether it may be chosen.
std::string depthOptionCaption(const vyt::Data& data);
inline bool depthOptionEnabled(const vyt::Data& data) { return depthField(data) >= 0; }

// The rows a fill plots: the selection when it lies inside the table in
// order, else all rows. Empty (first > last) for an empty table.
struct RowRange {
    long long first = 0, last = -1;
};
RowRange plotRows(long long selFirst, long long selLast, std::size_t rowCount);

// One point of a slot's line: y is the base (seconds from the first row, or
// the depth field), x the field's value; a gap has no x.
struct SlotPoint {
    double x = 0, y = 0;
    bool gap = false;
};
// The points of `field` over `rows`; `times` holds every row's timestamp.
// Rows without a finite base are left out; an empty cell is a gap.
std::vector<SlotPoint> slotPoints(const vyt::Data& data, const std::vector<double>& times, int field, bool timeBase,
                                  RowRange rows);

// The base axis' title.
std::string baseAxisTitle(const vyt::Data& data, bool timeBase);

// The panel's label.
const char* selectorLabel(bool single);

} // namespace vytnative
