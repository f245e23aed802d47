#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QPointF>
#include <QString>

#include "detail/hazard_table_layout.h"

class QPaintDevice;
class QPainter;
class QRectF;
class QTextLayout;

namespace velmora {

// One row of a printed hazard table: a mitigation with its system and subsystem, and whether
// the row begins the system or subsystem (where its merged cell shows the name).
struct PrintedTableRow {
    std::string system, subsystem, mitigation;
    bool starts_system = true, starts_subsystem = true;
};

// The rows of a hazard table layout, one per mitigation row.
std::vector<PrintedTableRow> printed_table_rows(const HazardTableLayout& layout);

// Where a row's mitigation text stops when the row is printed to its end.
inline constexpr double kWholeRow = std::numeric_limits<double>::infinity();

// The rows [first, end) of a printed table that go on one page, under the table's header. A
// row taller than a page is split between lines of its mitigation: the piece's first row may
// resume its text at `first_from` and its last row stop at `last_to`, both heights into that
// text (0 and kWholeRow for a row printed from its start to its end).
struct TablePiece {
    std::size_t first = 0, end = 0;
    double first_from = 0, last_to = kWholeRow;
    std::vector<double> row_heights; // of rows first … end - 1
    double height = 0;
    bool continued = false; // not the table's first piece: its continuation title heads it
};

// A hazard table laid out for paper: three columns (22, 24 and 54 % of the width) under a
// header, each system and subsystem one merged cell over its rows. The table is cut into
// pieces that fit their page, between rows where a row fits a page and between lines of a row
// that does not; each piece after the first is headed by the continuation title and repeats
// the header, and a system or subsystem that goes on from the piece before is named again with
// "(continued)". Texts wrap inside their column, long words included. Lengths are in the paint
// device's pixels.
class PrintedTable {
  public:
    PrintedTable(std::vector<PrintedTableRow> rows, const QFont& font, double width, double padding,
                 QPaintDevice* device, const QString& continued_title = {});
    ~PrintedTable();

    bool empty() const { return rows_.empty(); }
    // What must fit where the table begins: the header and the first row, or the row's first
    // line when the row is taller than `page_space`.
    double first_row_height(double page_space) const;
    // Pieces in order: the first fits in `first_space`, each other in `page_space`, and none
    // is empty (a piece takes at least one line even where none fits).
    std::vector<TablePiece> pieces(double first_space, double page_space) const;
    // Draws a piece with its top left corner at `at`.
    void draw(QPainter& painter, const QPointF& at, const TablePiece& piece) const;

  private:
    struct CellText {
        QString text;
        const QFont* font;
    };
    // The name a row's system (column 0) or subsystem (1) cell shows: the name where the group
    // begins, the name with "(continued)" where a piece or a split row goes on with it.
    CellText group_cell(std::size_t row, int column, bool first_in_piece, bool resumed) const;
    // A text laid out in a column (no lines when it is empty).
    std::unique_ptr<QTextLayout> laid_out(const CellText& cell, int column) const;
    // The bottoms of a layout's lines, top to bottom.
    static std::vector<double> line_bottoms(const QTextLayout& layout);
    // The height of a row's text from `from` to `to` (kWholeRow: to its end) with its padding.
    double slice_height(std::size_t row, bool first_in_piece, double from, double to) const;
    // The end of the last mitigation line below `from` that ends within `room`; the end of the
    // first one when `at_least_a_line` and none does; `from` when none is taken. kWholeRow when
    // the text ends there.
    double cut_below(std::size_t row, double from, double room, bool at_least_a_line) const;
    // Draws the lines of a layout that lie between `from` and `to`, `from` at the box's top.
    void draw_lines(QPainter& painter, const QTextLayout& layout, const QRectF& box, double from,
                    double to) const;

    std::vector<PrintedTableRow> rows_;
    std::vector<std::unique_ptr<QTextLayout>> mitigation_layouts_; // one per row
    std::vector<std::vector<double>> mitigation_lines_;            // their line_bottoms
    QFont font_, header_font_, continued_font_, title_font_;
    double widths_[3];
    double padding_;
    QPaintDevice* device_;
    QString continued_title_;
    double header_height_ = 0, title_height_ = 0;
};

} // namespace velmora
