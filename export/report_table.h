#pragma once

#include <string>
#include <vector>

#include <QFont>
#include <QPointF>

#include "detail/hazard_table_layout.h"

class QPaintDevice;
class QPainter;

namespace velmora {

// One row of a printed hazard table: a mitigation with its system and subsystem, and whether
// the row begins the system or subsystem (where its merged cell shows the name).
struct PrintedTableRow {
    std::string system, subsystem, mitigation;
    bool starts_system = true, starts_subsystem = true;
};

// The rows of a hazard table layout, one per mitigation row.
std::vector<PrintedTableRow> printed_table_rows(const HazardTableLayout& layout);

// The rows [first, end) of a printed table that go on one page, under the table's header.
struct TablePiece {
    std::size_t first = 0, end = 0;
    double height = 0;
};

// A hazard table laid out for paper: three columns (22, 24 and 54 % of the width) under a
// header, each system and subsystem one merged cell over its rows. The table is cut into
// pieces that fit their page, between rows only; each piece repeats the header, and a system or
// subsystem that goes on from the piece before is named again with "(continued)". Texts wrap
// inside their column, long words included. Lengths are in the paint device's pixels.
class PrintedTable {
  public:
    PrintedTable(std::vector<PrintedTableRow> rows, const QFont& font, double width, double padding,
                 QPaintDevice* device);

    bool empty() const { return rows_.empty(); }
    // The height of the header and the first row: what must fit where the table begins.
    double first_row_height() const;
    // Pieces in order: the first fits in `first_space`, each other in `page_space`. A row
    // higher than `page_space` gets a piece of its own.
    std::vector<TablePiece> pieces(double first_space, double page_space) const;
    // Draws a piece with its top left corner at `at`.
    void draw(QPainter& painter, const QPointF& at, const TablePiece& piece) const;

  private:
    // The height of a row; the first row of a piece names the groups it continues.
    double row_height(std::size_t row, bool first_in_piece) const;
    double text_height(const QString& text, const QFont& font, double width) const;
    void draw_text(QPainter& painter, const QString& text, const QFont& font,
                   const QRectF& cell) const;
    QString group_name(std::size_t row, int column, bool first_in_piece) const;

    std::vector<PrintedTableRow> rows_;
    QFont font_, header_font_, continued_font_;
    double widths_[3];
    double padding_;
    QPaintDevice* device_;
    double header_height_ = 0;
};

} // namespace velmora
