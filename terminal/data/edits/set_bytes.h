#pragma once
// A measurement set's record files (.KV5 and its .OX2, .OP2 and .GP2
// companions) held whole as bytes, for the edits that change single records
// on disk. Record positions are those of the .KV5: 1 = first data record.
// Write puts every changed file in place through a temporary file, the
// previous one kept under its backup name, all in one commit
// (set_commit.h): a failure leaves all files as they were, and when another
// program changed the set after Read nothing is written.
#include <cstdint>
#include <string>

#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/set_commit.h"

namespace kvdata {

class TSetBytes {
public:
    enum Kind { MainFile, OxFile, OptFile, PosFile, KindCount };

    // Reads the files of the set Base that exist; false (with *why) when the
    // .KV5 is missing or a file cannot be read.
    bool Read(const std::string& Base, std::string* why = nullptr);
    bool Has(Kind k) const { return !path_[k].empty(); }
    int32_t RecordCount() const;
    // Position of the record with that measurement number, -1 when absent.
    int32_t FindRecord(int32_t MeasNo) const;

    TMeasRecord Record(int32_t pos) const;
    void SetRecord(int32_t pos, const TMeasRecord& r);
    // Companion values of a record; missing markers past a companion's end.
    double Ox(int32_t pos) const;
    void SetOx(int32_t pos, double v);
    TMeasObjPair OptPair(int32_t pos) const;
    void SetOptPair(int32_t pos, const TMeasObjPair& p);
    TPosRecord Position(int32_t pos) const;
    void SetPosition(int32_t pos, const TPosRecord& p);

    bool Write(std::string* why = nullptr);

private:
    std::string base_;
    TSetPrint print_;  // the set's files as Read found them
    std::string path_[KindCount];
    std::string bytes_[KindCount];
    bool changed_[KindCount] = {};
};

} // namespace kvdata
