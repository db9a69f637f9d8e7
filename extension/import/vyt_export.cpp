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

// Rows from..to-1 behind what `out` holds, as the row loop of output() writes them.
void appendRows(const Data& table, std::size_t from, std::size_t to, std::string& out)
{
    const std::size_t width = table.columns.size();
    std::size_t used = out.size();
    const auto room = [&](std::size_t need) {
        if (used + need > out.size())
            out.resize(std::max(out.size() + out.size() / 2, used + need));
    };
    CellText buffer;
    for (std::size_t r = from; r < to; ++r) {
        for (std::size_t c = 0; c < width; ++c) {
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
        room(2);
        out[used++] = '\r';
        out[used++] = '\n';
    }
    out.resize(used);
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
            std::string& out = text[block % slots];
            out.clear();
            try {
                appendRows(table, block * kBlockRows, std::min(rows, (block + 1) * kBlockRows), out);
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
        ok = sink(text[block % slots]);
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

    // Rows: each cell copied straight behind the last; the piece goes to the
    // sink once it is full (a cell longer than a piece goes on its own).
    const std::size_t rows = table.rowCount();
    const std::size_t width = table.columns.size();
    std::size_t used = piece.size();
    piece.resize(kPiece + 256);
    char* const begin = piece.data();
    const std::size_t capacity = piece.size();
    // What is in the piece so far goes to the sink.
    const auto send = [&] {
        const bool ok = used == 0 || sink(std::string_view(begin, used));
        used = 0;
        return ok;
    };
    CellText buffer;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            // Room for the separator, a made cell and the line end.
            if (used + sizeof(CellText) + 3 > capacity && !send())
                return false;
            if (c)
                begin[used++] = ';';
            const Column& column = table.columns[c];
            const std::size_t made = column.write(r, begin + used);
            if (made != Column::kKeptText) {
                used += made;
                continue;
            }
            const std::string_view cell = column.text(r, buffer);
            if (used + cell.size() + 3 > capacity && !send())
                return false;
            if (cell.size() + 3 > capacity) {
                if (!sink(cell))
                    return false;
                continue;
            }
            std::memcpy(begin + used, cell.data(), cell.size());
            used += cell.size();
        }
        begin[used++] = '\r';
        begin[used++] = '\n';
        if (used >= kPiece && !send())
            return false;
    }
    return send();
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
