#include "export/report_table.h"

#include <algorithm>

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include "detail/text_wrapping.h"

namespace velmora {

namespace {

const QColor kBorder("#C0C0C0");
const QColor kHeaderBackground("#EAEAEA");
const char* const kHeaders[] = {"Systems at-risk", "Subsystems at-risk", "Mitigations"};
constexpr double kColumnShares[] = {0.22, 0.24, 0.54};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::vector<PrintedTableRow> printed_table_rows(const HazardTableLayout& layout) {
    std::vector<PrintedTableRow> rows(std::size_t(layout.row_count));
    for (const HazardTableCell& cell : layout.cells) {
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
                           double padding, QPaintDevice* device)
    : rows_(std::move(rows)), font_(font), header_font_(font), continued_font_(font),
      padding_(padding), device_(device) {
    header_font_.setBold(true);
    continued_font_.setItalic(true);
    for (int c = 0; c < 3; ++c)
        widths_[c] = width * kColumnShares[c];
    for (int c = 0; c < 3; ++c)
        header_height_ =
            std::max(header_height_, text_height(kHeaders[c], header_font_, widths_[c]));
    header_height_ += 2 * padding_;
}

double PrintedTable::text_height(const QString& text, const QFont& font, double width) const {
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, font, device_);
    return lay_out_wrapped(layout, width - 2 * padding_);
}

void PrintedTable::draw_text(QPainter& painter, const QString& text, const QFont& font,
                             const QRectF& cell) const {
    if (text.isEmpty()) return;
    QTextLayout layout(text, font, device_);
    lay_out_wrapped(layout, cell.width() - 2 * padding_);
    painter.setPen(Qt::black);
    layout.draw(&painter, cell.topLeft() + QPointF(padding_, padding_));
}

QString PrintedTable::group_name(std::size_t row, int column, bool first_in_piece) const {
    const PrintedTableRow& r = rows_[row];
    const bool starts = column == 0 ? r.starts_system : r.starts_subsystem;
    if (!starts && !first_in_piece) return {};
    const QString name = qs(column == 0 ? r.system : r.subsystem);
    return starts ? name : name + " (continued)";
}

double PrintedTable::row_height(std::size_t row, bool first_in_piece) const {
    double height = text_height(qs(rows_[row].mitigation), font_, widths_[2]);
    for (int column = 0; column < 2; ++column) {
        const bool starts = column == 0 ? rows_[row].starts_system : rows_[row].starts_subsystem;
        height = std::max(height, text_height(group_name(row, column, first_in_piece),
                                              starts ? font_ : continued_font_, widths_[column]));
    }
    return height + 2 * padding_;
}

double PrintedTable::first_row_height() const {
    return header_height_ + (rows_.empty() ? 0 : row_height(0, true));
}

std::vector<TablePiece> PrintedTable::pieces(double first_space, double page_space) const {
    std::vector<TablePiece> pieces;
    double space = first_space;
    std::size_t row = 0;
    do {
        TablePiece piece{row, row, header_height_};
        while (piece.end < rows_.size()) {
            const double height = row_height(piece.end, piece.end == piece.first);
            if (piece.end > piece.first && piece.height + height > space) break;
            piece.height += height;
            ++piece.end;
        }
        pieces.push_back(piece);
        row = piece.end;
        space = page_space;
    } while (row < rows_.size());
    return pieces;
}

void PrintedTable::draw(QPainter& painter, const QPointF& at, const TablePiece& piece) const {
    painter.save();
    const QPen border(kBorder, device_->logicalDpiX() / 144.0);
    painter.setPen(border);
    const double x[] = {at.x(), at.x() + widths_[0], at.x() + widths_[0] + widths_[1]};

    for (int c = 0; c < 3; ++c) {
        const QRectF cell(x[c], at.y(), widths_[c], header_height_);
        painter.fillRect(cell, kHeaderBackground);
        painter.setPen(border);
        painter.drawRect(cell);
        draw_text(painter, kHeaders[c], header_font_, cell);
    }

    // The rows' tops, then each mitigation in its own cell and each run of rows of one system
    // or subsystem in one merged cell, named in its first row.
    std::vector<double> tops = {at.y() + header_height_};
    for (std::size_t r = piece.first; r < piece.end; ++r)
        tops.push_back(tops.back() + row_height(r, r == piece.first));
    for (std::size_t r = piece.first; r < piece.end; ++r) {
        const std::size_t i = r - piece.first;
        const QRectF cell(x[2], tops[i], widths_[2], tops[i + 1] - tops[i]);
        painter.setPen(border);
        painter.drawRect(cell);
        draw_text(painter, qs(rows_[r].mitigation), font_, cell);
    }
    for (int c = 0; c < 2; ++c) {
        for (std::size_t r = piece.first; r < piece.end;) {
            std::size_t end = r + 1;
            while (end < piece.end &&
                   !(c == 0 ? rows_[end].starts_system : rows_[end].starts_subsystem))
                ++end;
            const QRectF cell(x[c], tops[r - piece.first], widths_[c],
                              tops[end - piece.first] - tops[r - piece.first]);
            painter.setPen(border);
            painter.drawRect(cell);
            const bool starts = c == 0 ? rows_[r].starts_system : rows_[r].starts_subsystem;
            draw_text(painter, group_name(r, c, r == piece.first), starts ? font_ : continued_font_,
                      cell);
            r = end;
        }
    }
    painter.restore();
}

} // namespace velmora
