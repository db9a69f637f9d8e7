// Fuzz target of the measurement-set reader: every input becomes the files of
// one set (main file, series table, optional channels, oxygen, positions,
// settings), which is then opened (upgrading older layouts), looked up, and
// written back. Whatever the bytes, the reader must neither crash nor read or
// write out of bounds.
//
// Input: one flags byte (bit 0 batch mode, bit 1 write the set back), then
// sections of [kind byte][16-bit little-endian length][bytes]; kind mod 6
// selects .KV5, .RF2, .OP2, .OX2, .GP2 or .INI. A later section of the same
// kind replaces an earlier one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace {

const char* const Extensions[6] = {".KV5", ".RF2", ".OP2", ".OX2", ".GP2", ".INI"};

std::filesystem::path workFolder()
{
    static const std::filesystem::path dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp");
        std::string templ = root + "/kvfuzz-set-XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        return std::filesystem::path(templ);
    }();
    return dir;
}

void clearFolder(const std::filesystem::path& dir)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(e.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto dir = workFolder();
    clearFolder(dir);
    const uint8_t flags = data[0];
    std::string files[6];
    bool present[6] = {};
    size_t pos = 1;
    while (pos + 3 <= size) {
        const int kind = data[pos] % 6;
        const size_t len = std::min<size_t>(data[pos + 1] | (size_t(data[pos + 2]) << 8), size - pos - 3);
        files[kind].assign(reinterpret_cast<const char*>(data + pos + 3), len);
        present[kind] = true;
        pos += 3 + len;
    }
    const std::string base = (dir / "F").string();
    for (int k = 0; k < 6; ++k) {
        if (!present[k])
            continue;
        std::ofstream out(base + Extensions[k], std::ios::binary);
        out.write(files[k].data(), std::streamsize(files[k].size()));
    }

    BatchMode = flags & 1;
    MeasFileBase = base;
    if (OpenMeasFile()) {
        FindRecordIndex(int32_t(uint32_t(MeasRec(0).MeasNo) + 3u));
        OptStore().GetOpt1(0);
        OptStore().GetOpt2(MeasCount - 1);
        if (flags & 2) {
            WriteMeasFile(false, true);
            RecordsLoaded = false;
            FindRecordIndex(MeasRec(MeasCount - 1).MeasNo);
        }
    }
    FreeMeasStore();
    MeasCount = 0;
    RefCount = 0;
    RecordsLoaded = RefTableLoaded = false;
    return 0;
}
