/*
 * Splits a set by cutting each of its files into two byte ranges. The .KV5 header record is copied
 * to the front of both outputs and the cut is counted in data records; companions have no header
 * and are cut at the same record count times their record size. Every output is written complete
 * through its own SafeFile before any is committed; then each is committed in turn over the file
 * it replaces. Afterwards, older files under an output's name that the split did not write move to
 * their backup names, so a stale series table cannot be paired with the new records.
 */
#include "terminal/data/edits/split_set.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/text.h"
#include "terminal/data/computing.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

namespace kvdata {

namespace {

// How one file of a set is cut.
struct Part {
    const char* ext;
    std::size_t recordSize;
    std::size_t headerSize;  // bytes both outputs start with
    bool optionalChannel;    // holds the optional channels' values
};

// The .KV5 must come first: it is the only part with a header, the only one whose absence is an
// error, and reading its header sets `optional` before the .OP2 entry is reached.
constexpr Part kParts[] = {{".KV5", MeasRecordSize, MeasRecordSize, false},
                           {".OX2", 4, 0, false},
                           {".OP2", 8, 0, true},
                           {".GP2", 16, 0, false}};

} // namespace

TSplitResult SplitMeasFileSet(const std::string& InBase, const std::string& File1, const std::string& File2,
                              int32_t Series, std::string* why)
{
    // Series 1 would leave the first output with no data, so the split point must be 2..RefCount.
    if (Series <= 1 || Series > RefCount)
        return TSplitResult::InvalidSplitPoint;
    if (File1.empty() || File2.empty())
        return TSplitResult::BlankOutput;
    if (platform::equalIgnoringCase(File1, File2) || platform::equalIgnoringCase(File1, InBase) ||
        platform::equalIgnoringCase(File2, InBase))
        return TSplitResult::SameOutputs;
    // FirstRec is the 1-based record number of the series' first record. Example: FirstRec 101
    // sends 100 data records to File1 and the rest to File2.
    const int64_t cut = RefTable[Series].FirstRec - 1;  // data records that go to the first part

    std::vector<std::unique_ptr<SafeFile>> outs;
    std::vector<std::string> existing;  // what each new file replaces
    bool optional = false;  // the input's header names an optional channel
    {
        TComputingScope progress("Splitting file");
        int step = 0;
        for (const Part& part : kParts) {
            // Five progress steps: one per part and a last one. Cancelling here returns before any
            // commit, so no output replaces an existing file.
            if (progress.Step(step++, 5))
                return TSplitResult::Cancelled;
            // The channel values belong to the set only when its sensors
            // include an optional channel; a stray file is left behind.
            if (part.optionalChannel && !optional)
                continue;
            const std::string in = FindFileCaseless(InBase + part.ext);
            if (in.empty()) {
                // Only the .KV5 has a header, so only its absence is refused.
                if (part.headerSize)
                    return TSplitResult::EmptyInput;
                continue;
            }
            std::string bytes;
            // Input files are read only up to 2^31 bytes.
            if (!ReadWholeFile(in, bytes, std::size_t(1) << 31, why))
                return TSplitResult::Failed;
            // The .KV5 needs its header plus at least one data record, two records in all;
            // companions may be empty.
            if (bytes.size() < part.headerSize + (part.headerSize ? MeasRecordSize : 0))
                return TSplitResult::EmptyInput;
            if (part.headerSize)
                optional = HeaderHasOptional(DecodeMeasHeader(reinterpret_cast<const unsigned char*>(bytes.data())));
            const std::size_t body = bytes.size() - part.headerSize;
            // The cut is clamped to the file's body. Example: an 80-byte .OX2 with a cut of 100
            // records gives at = min(80, 400) = 80, so everything goes to the first piece and the
            // second is empty.
            const std::size_t at = std::min<std::size_t>(body, std::size_t(cut) * part.recordSize);
            const std::string head = bytes.substr(0, part.headerSize);
            const std::string pieces[2] = {head + bytes.substr(part.headerSize, at),
                                           head + bytes.substr(part.headerSize + at)};
            const std::string* names[2] = {&File1, &File2};
            for (int k = 0; k < 2; ++k) {
                const std::string target = *names[k] + part.ext;
                auto f = std::make_unique<SafeFile>(target);
                if (!f->open() || !f->write(pieces[k].data(), pieces[k].size()) || !f->finish()) {
                    if (why)
                        *why = f->error();
                    return TSplitResult::Failed;
                }
                // The file this output replaces is looked up now, while the new one is still
                // uncommitted, and handed to commit later.
                existing.push_back(FindFileCaseless(target));
                outs.push_back(std::move(f));
            }
        }
        // The settings file describes the optional channels.
        const std::string ini = optional ? FindFileCaseless(InBase + ".INI") : std::string();
        if (!ini.empty()) {
            std::string text;
            if (!ReadWholeFile(ini, text, std::size_t(1) << 24, why))
                return TSplitResult::Failed;
            for (const std::string* name : {&File1, &File2}) {
                auto f = std::make_unique<SafeFile>(*name + ".INI");
                if (!f->open() || !f->write(text.data(), text.size()) || !f->finish()) {
                    if (why)
                        *why = f->error();
                    return TSplitResult::Failed;
                }
                existing.push_back(FindFileCaseless(*name + ".INI"));
                outs.push_back(std::move(f));
            }
        }
        // A cancel at the last step still comes before any commit.
        if (progress.Step(5, 5))
            return TSplitResult::Cancelled;
    }
    // Each output is committed with the file it replaces, in the order they were written.
    for (std::size_t k = 0; k < outs.size(); ++k) {
        if (!outs[k]->commit(existing[k])) {
            if (why)
                *why = outs[k]->error();
            return TSplitResult::Failed;
        }
    }
    // Files of an earlier set of an output's name that do not belong to the
    // new one (its series table above all) move to their backup names.
    for (const std::string* name : {&File1, &File2}) {
        // A split never writes an .RF2, so an older series table under an output's name is always
        // moved aside, and the new set's table is built from its records.
        for (const char* ext : {".RF2", ".OX2", ".OP2", ".GP2", ".INI"}) {
            const std::string old = FindFileCaseless(*name + ext);
            const bool written = std::any_of(outs.begin(), outs.end(), [&](const auto& f) {
                return platform::equalIgnoringCase(f->target(), *name + ext);
            });
            if (!old.empty() && !written)
                std::rename(old.c_str(), BackupFileName(old).c_str());
        }
    }
    return TSplitResult::Done;
}

// The "\r" puts the file name on its own line before the reason; Done and Cancelled fall to the
// default and give an empty text.
std::string SplitMessage(TSplitResult r, const std::string& InBase, const std::string& why)
{
    switch (r) {
    case TSplitResult::InvalidSplitPoint: return "Invalid split point";
    case TSplitResult::BlankOutput: return "Blank output file name";
    case TSplitResult::SameOutputs: return "The two parts and the input file must have different names";
    case TSplitResult::EmptyInput: return InBase + ".KV5\rThis file is empty";
    case TSplitResult::Failed: return "Could not split " + InBase + ".KV5\r" + why;
    default: return std::string();
    }
}

} // namespace kvdata
