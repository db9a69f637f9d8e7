// The field export text, written piece by piece to a sink: BOM, header lines,
// comments, the FIELDS line and the rows, CR LF. A large table's rows are made on
// several threads and written in their order.
#include "extension/import/vyt_data.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vyt {
namespace {

// Rows from..to-1 written into `out` from `used` on, CR LF after each; the end
// of what was written. `out` grows when a row needs more room and is never
// shrunk, so a buffer used again keeps its room.
std::size_t writeRows(const Data& table, std::size_t from, std::size_t to, std::string& out, std::size_t used)
{
    const std::size_t width = table.columns.size();
    const auto room = [&](std::size_t need) {
        if (used + need > out.size())
            out.resize(std::max(out.size() + out.size() / 2, used + need));
    };
    CellText buffer;
    for (std::size_t r = from; r < to; ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            // Room for the separator, a made cell and the line end.
            room(sizeof(CellText) + 3);
            if (c)
                out[used++] = ';';
            const Column& column = table.columns[c];
            const std::size_t made = column.write(r, out.data() + used);
            if (made != Column::kKeptText) {
                used += made;
                continue;
            }
            const std::string_view cell = column.text(r, buffer);
            room(cell.size() + 3);
            std::memcpy(out.data() + used, cell.data(), cell.size());
            used += cell.size();
        }
        out[used++] = '\r';
        out[used++] = '\n';
    }
    return used;
}

// The rows of a large table made on several threads, a block of rows at a
// time, and given to the sink in their order. A ring of one block more than
// there are threads bounds what is held: a block is made only once the one
// that last used its place has gone to the sink.
bool outputRowsInParallel(const Data& table, std::size_t threads,
                          const std::function<bool(std::string_view piece)>& sink)
{
    constexpr std::size_t kBlockRows = 1024;
    const std::size_t rows = table.rowCount();
    const std::size_t blocks = (rows + kBlockRows - 1) / kBlockRows;
    const std::size_t slots = threads + 1;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::string> text(slots);
    std::vector<std::size_t> length(slots, 0);     // how much of each place's text is the block
    std::vector<std::size_t> holds(slots, kNone);  // the finished block in each place
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;  // the next block to make
    std::size_t sent = 0;  // blocks given to the sink
    bool stop = false;
    std::exception_ptr failure;

    const auto work = [&] {
        for (;;) {
            std::size_t block = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= blocks || next < sent + slots; });
                if (stop || next >= blocks)
                    return;
                block = next++;
            }
            const std::size_t place = block % slots;
            try {
                length[place] =
                    writeRows(table, block * kBlockRows, std::min(rows, (block + 1) * kBlockRows), text[place], 0);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            {
                std::lock_guard lock(mutex);
                holds[block % slots] = block;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        workers.emplace_back(work);

    bool ok = true;
    for (std::size_t block = 0; block < blocks && ok; ++block) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || holds[block % slots] == block; });
            if (stop)
                break;
        }
        ok = sink(std::string_view(text[block % slots].data(), length[block % slots]));
        {
            std::lock_guard lock(mutex);
            ++sent;
            if (!ok)
                stop = true;
        }
        changed.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& t : workers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return ok;
}

} // namespace

bool output(const Data& table, const std::function<bool(std::string_view piece)>& sink)
{
    constexpr std::size_t kPiece = 256 * 1024;
    constexpr std::size_t kParallelRows = 16384;
    std::string piece;
    piece.reserve(kPiece + 256);
    const auto flush = [&] {
        const bool ok = sink(piece);
        piece.clear();
        return ok;
    };
    piece += "\xEF\xBB\xBF# MEVO OV logger export 1.4.7\r\n# Source: ";
    piece += table.source;
    piece += "\r\n";
    for (const auto& comment : table.comments) {
        if (comment.empty() || comment[0] != '#')
            piece += "# ";
        piece += comment;
        piece += "\r\n";
        if (piece.size() >= kPiece && !flush())
            return false;
    }
    piece += "FIELDS: ";
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        if (i)
            piece += ';';
        piece += table.fields[i];
    }
    piece += "\r\n";

    if (piece.size() >= kPiece && !flush())
        return false;

    // A large table's rows are made on several threads.
    const std::size_t threads = std::min(std::thread::hardware_concurrency(), 4u);
    if (threads >= 2 && table.rowCount() >= kParallelRows) {
        if (!piece.empty() && !flush())
            return false;
        return outputRowsInParallel(table, threads, sink);
    }

    // Rows: each row written behind the last; the piece goes to the sink once
    // a row ends with it full (a row longer than a piece makes it grow).
    const std::size_t rows = table.rowCount();
    std::size_t used = piece.size();
    piece.resize(kPiece + 256);
    for (std::size_t r = 0; r < rows; ++r) {
        used = writeRows(table, r, r + 1, piece, used);
        if (used >= kPiece) {
            if (!sink(std::string_view(piece.data(), used)))
                return false;
            used = 0;
        }
    }
    return used == 0 || sink(std::string_view(piece.data(), used));
}

std::string output(const Data& table)
{
    std::string out;
    output(table, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

} // namespace vyt
