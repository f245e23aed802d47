/*
 * Lays out the report's hazard tables and paints them as pieces that fit the pages.
 * printed_table_rows flattens spanned cells into one entry per row. PrintedTable fixes the column
 * widths and wraps the headers and each mitigation once. pieces() then fills the first space and
 * after that whole pages: a row that fits a page of its own moves there, and a taller mitigation
 * is cut between its lines. draw() paints one piece, repeating the header (and the title on
 * continued pieces), and merges each run of a system or subsystem into one cell; all layout uses
 * the device given to the constructor.
 */
#include "export/report_table.h"

#include <algorithm>
#include <cmath>

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include "detail/text_wrapping.h"

namespace velmora {

namespace {

const QColor kBorder("#C0C0C0");
const QColor kHeaderBackground("#EAEAEA");
const char* const kHeaders[] = {"Systems at-risk", "Subsystems at-risk", "Mitigations"};
// The shares add up to 1, so the three columns fill the given width exactly.
constexpr double kColumnShares[] = {0.22, 0.24, 0.54};
// Lengths closer than this (a hundredth of a device pixel) are equal.
constexpr double kTolerance = 0.01;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::vector<PrintedTableRow> printed_table_rows(const HazardTableLayout& layout) {
    std::vector<PrintedTableRow> rows(std::size_t(layout.row_count));
    for (const HazardTableCell& cell : layout.cells) {
        // Each row a cell spans gets the cell's text, but only the span's first row is marked as
        // starting it; cells must lie within row_count.
        for (int r = cell.row; r < cell.row + cell.row_span; ++r) {
            PrintedTableRow& row = rows[std::size_t(r)];
            const bool starts = r == cell.row;
            if (cell.column == 0) {
                row.system = cell.text;
                row.starts_system = starts;
            } else if (cell.column == 1) {
                row.subsystem = cell.text;
                row.starts_subsystem = starts;
            } else {
                row.mitigation = cell.text;
            }
        }
    }
    return rows;
}

PrintedTable::PrintedTable(std::vector<PrintedTableRow> rows, const QFont& font, double width,
                           double padding, QPaintDevice* device, const QString& continued_title)
    : rows_(std::move(rows)), font_(font), header_font_(font), continued_font_(font),
      title_font_(font), padding_(padding), device_(device), continued_title_(continued_title) {
    header_font_.setBold(true);
    continued_font_.setItalic(true);
    title_font_.setBold(true);
    title_font_.setPointSizeF(font.pointSizeF() + 1);
    for (int c = 0; c < 3; ++c)
        widths_[c] = width * kColumnShares[c];
    for (int c = 0; c < 3; ++c) {
        const std::vector<double> lines = line_bottoms(*laid_out({kHeaders[c], &header_font_}, c));
        header_height_ = std::max(header_height_, lines.empty() ? 0 : lines.back());
    }
    // The tallest header is rounded up to whole device units before the padding above and below is
    // added, as row heights are in slice_height.
    header_height_ = std::ceil(header_height_) + 2 * padding_;
    // Each mitigation is laid out once here, for cutting and drawing: a row many pages tall is
    // cut and drawn page after page.
    for (const PrintedTableRow& row : rows_) {
        mitigation_layouts_.push_back(laid_out({qs(row.mitigation), &font_}, 2));
        mitigation_lines_.push_back(line_bottoms(*mitigation_layouts_.back()));
    }
    // Without a continued title, the title takes no height on any piece.
    if (!continued_title_.isEmpty()) {
        QTextLayout layout(continued_title_, title_font_, device_);
        title_height_ = lay_out_wrapped(layout, width) + 2 * padding_;
    }
}

PrintedTable::~PrintedTable() = default;

PrintedTable::CellText PrintedTable::group_cell(std::size_t row, int column, bool first_in_piece,
                                                bool resumed) const {
    const PrintedTableRow& r = rows_[row];
    const bool starts = column == 0 ? r.starts_system : r.starts_subsystem;
    // A name shows only in the row that starts its group or in a piece's first row, so a group
    // carried over a page break is named again at the top.
    if (!starts && !first_in_piece) return {{}, &font_};
    const QString name = qs(column == 0 ? r.system : r.subsystem);
    // The name is italic with "(continued)" when its group began on an earlier piece or this row
    // resumes after a cut.
    if (starts && !resumed) return {name, &font_};
    return {name + " (continued)", &continued_font_};
}

std::unique_ptr<QTextLayout> PrintedTable::laid_out(const CellText& cell, int column) const {
    auto layout = std::make_unique<QTextLayout>(cell.text, *cell.font, device_);
    // Empty text is not laid out, so it has no lines and line_bottoms returns an empty list.
    if (!cell.text.isEmpty()) lay_out_wrapped(*layout, widths_[column] - 2 * padding_);
    return layout;
}

// Each bottom is measured from the top of the layout, so the last one is the text's whole height.
std::vector<double> PrintedTable::line_bottoms(const QTextLayout& layout) {
    std::vector<double> bottoms;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        bottoms.push_back(line.y() + line.height());
    }
    return bottoms;
}

double PrintedTable::slice_height(std::size_t row, bool first_in_piece, double from,
                                  double to) const {
    // A cut slice is only as tall as its mitigation lines from..to; the names beside it are
    // clipped to that height.
    if (to != kWholeRow) return std::ceil(to - from) + 2 * padding_;
    const std::vector<double>& mitigation = mitigation_lines_[row];
    const double end = mitigation.empty() ? 0 : mitigation.back();
    // The names restart at the top of a slice; where the row is cut they show what fits beside
    // the mitigation's lines, and go on whole on the next piece.
    double height = end - from;
    for (int column = 0; column < 2; ++column) {
        const std::vector<double> name =
            line_bottoms(*laid_out(group_cell(row, column, first_in_piece, from > 0), column));
        if (!name.empty()) height = std::max(height, name.back());
    }
    return std::ceil(height) + 2 * padding_;
}

// Returns the bottom of the last line past `from` whose distance from it, rounded up, fits `room`,
// or kWholeRow once that reaches the last line; with at_least_a_line, the first line past `from`
// is taken even when it overflows. Example: bottoms 14, 28, 42 from 0 give 28 for room 30,
// kWholeRow for room 50, and 14 for room 0 with at_least_a_line; with no lines, `from` comes back.
double PrintedTable::cut_below(std::size_t row, double from, double room,
                               bool at_least_a_line) const {
    const std::vector<double>& bottoms = mitigation_lines_[row];
    double cut = from;
    for (double bottom : bottoms) {
        // Lines ending at or above `from` were already shown on an earlier piece.
        if (bottom <= from + kTolerance) continue;
        if (std::ceil(bottom - from) > room + kTolerance && !(at_least_a_line && cut == from))
            break;
        cut = bottom;
        if (std::ceil(bottom - from) > room + kTolerance) break;
    }
    return !bottoms.empty() && cut >= bottoms.back() - kTolerance ? kWholeRow : cut;
}

// The least height needed to begin the table. With no rows that is the header alone. If the first
// row fits a fresh page with the header and title, it is never cut, so the whole row counts.
// Otherwise only its first line counts. The title is left out of the sum because the first piece
// carries none.
double PrintedTable::first_row_height(double page_space) const {
    if (rows_.empty()) return header_height_;
    const double whole = slice_height(0, true, 0, kWholeRow);
    if (header_height_ + title_height_ + whole <= page_space + kTolerance)
        return header_height_ + whole;
    // With a room of 0 and at_least_a_line, cut_below gives exactly the bottom of the first line.
    const double line = cut_below(0, 0, 0, true);
    return header_height_ + slice_height(0, true, 0, line);
}

// The do-while yields at least one piece, a bare header when there are no rows; first_space is the
// height left where the table begins, and page_space is the height of each later page.
std::vector<TablePiece> PrintedTable::pieces(double first_space, double page_space) const {
    std::vector<TablePiece> pieces;
    double space = first_space;
    std::size_t row = 0;
    double from = 0;
    do {
        TablePiece piece;
        piece.first = piece.end = row;
        piece.first_from = from;
        piece.continued = !pieces.empty();
        // Continued pieces carry the title above their header; the first piece does not.
        piece.height = header_height_ + (piece.continued ? title_height_ : 0);
        while (piece.end < rows_.size()) {
            const std::size_t r = piece.end;
            const bool first = r == piece.first;
            const double start = first ? from : 0;
            const double whole = slice_height(r, first, start, kWholeRow);
            if (piece.height + whole <= space + kTolerance) {
                piece.row_heights.push_back(whole);
                piece.height += whole;
                ++piece.end;
                continue;
            }
            // A row that fits a page of its own moves there whole; a taller one is cut after
            // the last of its lines that fits here.
            const bool fits_a_page =
                header_height_ + title_height_ + whole <= page_space + kTolerance;
            // A row past a piece's first that would fit whole on a fresh page moves there instead
            // of being cut. The first row cannot move, or no piece would advance.
            if (!first && fits_a_page) break;
            const double room = space - piece.height;
            // The room loses the padding a cut slice adds above and below. Only a piece's first
            // row is forced to take at least one line, which makes every piece advance.
            double cut = cut_below(r, start, room - 2 * padding_, first);
            if (cut == start && !first) break;
            // A row with no mitigation line left (only a name taller than the room) ends here.
            if (cut == start) cut = kWholeRow;
            // Names taller than the room show what fits beside the lines: they go on whole
            // on the next piece, or were shown whole before.
            const double height = cut == kWholeRow
                                      ? std::min(slice_height(r, first, start, cut), room)
                                      : slice_height(r, first, start, cut);
            piece.row_heights.push_back(height);
            piece.height += height;
            piece.last_to = cut;
            ++piece.end;
            break;
        }
        pieces.push_back(piece);
        // When the last row was cut, the next piece resumes that same row at last_to; otherwise it
        // starts at the following row.
        const bool split = piece.last_to != kWholeRow;
        row = split ? piece.end - 1 : piece.end;
        from = split ? piece.last_to : 0;
        // Only the first piece uses first_space; every later piece has a whole page.
        space = page_space;
    } while (row < rows_.size());
    return pieces;
}

void PrintedTable::draw_lines(QPainter& painter, const QTextLayout& layout, const QRectF& box,
                              double from, double to) const {
    painter.setPen(Qt::black);
    // The origin is shifted up by `from`, so the slice's first line sits at the cell's top
    // padding.
    const QPointF origin = box.topLeft() + QPointF(padding_, padding_ - from);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A line crossing either bound is skipped; this clips both cut mitigations and names
        // taller than their cell.
        if (line.y() >= from - kTolerance && line.y() + line.height() <= to + kTolerance)
            line.draw(&painter, origin);
    }
}

void PrintedTable::draw(QPainter& painter, const QPointF& at, const TablePiece& piece) const {
    painter.save();
    // A border width of logicalDpiX/144 is two thirds of a pixel at 96 dpi and scales with the
    // device.
    const QPen border(kBorder, device_->logicalDpiX() / 144.0);
    painter.setPen(border);
    const double x[] = {at.x(), at.x() + widths_[0], at.x() + widths_[0] + widths_[1]};
    double y = at.y();
    if (piece.continued && !continued_title_.isEmpty()) {
        QTextLayout title(continued_title_, title_font_, device_);
        lay_out_wrapped(title, widths_[0] + widths_[1] + widths_[2]);
        painter.setPen(Qt::black);
        title.draw(&painter, QPointF(at.x(), y + padding_));
        y += title_height_;
    }

    for (int c = 0; c < 3; ++c) {
        const QRectF cell(x[c], y, widths_[c], header_height_);
        painter.fillRect(cell, kHeaderBackground);
        painter.setPen(border);
        painter.drawRect(cell);
        draw_lines(painter, *laid_out({kHeaders[c], &header_font_}, c), cell, 0, kWholeRow);
    }

    // The rows' tops, then each mitigation (or the part of it this piece holds) in its own
    // cell and each run of rows of one system or subsystem in one merged cell, named in its
    // first row.
    std::vector<double> tops = {y + header_height_};
    // tops holds one entry more than the piece has rows, so row i spans tops[i] to tops[i+1].
    for (double height : piece.row_heights)
        tops.push_back(tops.back() + height);
    for (std::size_t r = piece.first; r < piece.end; ++r) {
        const std::size_t i = r - piece.first;
        const QRectF cell(x[2], tops[i], widths_[2], tops[i + 1] - tops[i]);
        painter.setPen(border);
        painter.drawRect(cell);
        // Only the piece's first row can start part-way, and only its last can end at a cut.
        const double from = r == piece.first ? piece.first_from : 0;
        const double to = r + 1 == piece.end ? piece.last_to : kWholeRow;
        draw_lines(painter, *mitigation_layouts_[r], cell, from, to);
    }
    for (int c = 0; c < 2; ++c) {
        for (std::size_t r = piece.first; r < piece.end;) {
            std::size_t end = r + 1;
            // A run ends at the next row that starts a new system (column 0) or subsystem (column
            // 1), or at the piece's end.
            while (end < piece.end &&
                   !(c == 0 ? rows_[end].starts_system : rows_[end].starts_subsystem))
                ++end;
            const QRectF cell(x[c], tops[r - piece.first], widths_[c],
                              tops[end - piece.first] - tops[r - piece.first]);
            painter.setPen(border);
            painter.drawRect(cell);
            // The row counts as resumed when the piece opens part-way through a row cut on the
            // previous piece.
            const bool resumed = r == piece.first && piece.first_from > 0;
            draw_lines(painter, *laid_out(group_cell(r, c, r == piece.first, resumed), c), cell, 0,
                       cell.height() - 2 * padding_);
            r = end;
        }
    }
    painter.restore();
}

} // namespace velmora
