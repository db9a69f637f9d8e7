// The field export text, written piece by piece to a sink: BOM, header lines,
// comments, the FIELDS line and the rows, CR LF.
#include "extension/import/vyt_data.h"

#include <cstring>

namespace vyt {

bool output(const Data& table, const std::function<bool(std::string_view piece)>& sink)
{
    constexpr std::size_t kPiece = 256 * 1024;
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
