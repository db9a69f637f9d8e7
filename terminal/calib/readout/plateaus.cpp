/*
 * Turns the selected conductivity readings into one value per stable bath. FindPlateaus(threshold)
 * copies the selection out of the store, and FindPlateaus(values, threshold) cuts it into runs
 * whose middle is sorted with SortAscending.
 */
#include "terminal/calib/readout/plateaus.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"

using namespace kvdata;

namespace {

constexpr std::size_t kRunLength = 30;

} // namespace

void SortAscending(std::vector<double>& values)
{
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (std::size_t i = 1; i < values.size(); ++i)
            if (values[i - 1] > values[i]) {
                std::swap(values[i - 1], values[i]);
                exchanged = true;
            }
    }
}

std::vector<double> FindPlateaus(const std::vector<double>& values, double threshold)
{
    std::vector<double> result;
    std::vector<double> run;
    run.reserve(values.size());
    double previous = 0;
    for (double v : values) {
        // The reading that breaks a run does not join the next one, so each stretch starts one
        // reading after the jump; previous starts at 0, so the very first reading never joins.
        if (previous >= threshold && std::fabs(previous - v) / previous <= 0.1) {
            run.push_back(v);
        } else {
            if (run.size() >= kRunLength) {
                // The window is centred: a run of 30 gives first 0, and a run of 32 gives first 1
                // (readings 1..30); middle[14] is the lower of the two central values.
                const std::size_t first = (run.size() - 29) / 2;
                std::vector<double> middle(run.begin() + static_cast<long>(first),
                                           run.begin() + static_cast<long>(first + kRunLength));
                SortAscending(middle);
                result.push_back(middle[14]);
            }
            run.clear();
        }
        previous = v;
    }
    return result;
}

std::vector<double> FindPlateaus(double threshold)
{
    if (SelRecordCount <= static_cast<int32_t>(kRunLength))
        return {};
    // The selection end is clamped to the records actually stored.
    const int32_t last = std::min(SelLast, StoredMeasCount() - 1);
    std::vector<double> values;
    for (int32_t r = std::max(SelFirst, 0); r <= last; ++r)
        values.push_back(double(MeasRec(r).Cond));  // a copy: the record is packed
    return FindPlateaus(values, threshold);
}
