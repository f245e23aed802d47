#include "detail/hazard_table_widget.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextLayout>

#include "detail/text_wrapping.h"

namespace velmora {

namespace {

constexpr const char* kHazardTableStyle =
    "QTableWidget::item { border: 1px solid #D0D0D0; padding: 0px; margin: 0px; }"
    "QHeaderView::section { padding: 2px; margin: 0px; }";

constexpr int kHeaderIconSize = 50;
// The mark of a header filter in force: a filled disc in the icon's lower right corner.
const QColor kFilterInForceColour(0xD6, 0x27, 0x28);

QPixmap header_icon_pixmap(const QPixmap& icon) {
    return icon.scaled(kHeaderIconSize, kHeaderIconSize, Qt::KeepAspectRatio,
                       Qt::SmoothTransformation);
}

// The header's icon while its filter is in force: the filter icon (when there is one) with a
// disc over its corner, so the filtered column stands out at a glance.
QPixmap filter_in_force_icon(const QPixmap& icon) {
    QPixmap marked(kHeaderIconSize, kHeaderIconSize);
    marked.fill(Qt::transparent);
    QPainter painter(&marked);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        const QPixmap base = header_icon_pixmap(icon);
        painter.drawPixmap((kHeaderIconSize - base.width()) / 2,
                           (kHeaderIconSize - base.height()) / 2, base);
    }
    const int disc = kHeaderIconSize / 2;
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(kFilterInForceColour);
    painter.drawEllipse(QRect(kHeaderIconSize - disc - 2, kHeaderIconSize - disc - 2, disc, disc));
    return marked;
}

QTableWidgetItem* header_item(const QString& text, const QPixmap& icon) {
    auto* item = new QTableWidgetItem(text);
    if (!icon.isNull()) item->setIcon(QIcon(header_icon_pixmap(icon)));
    return item;
}

// A filterable header: marked, with a tool tip naming the choice, while its filter is in force.
QTableWidgetItem* filter_header_item(const QString& text, const QPixmap& icon,
                                     const char* filter_name, const HeaderFilter& filter) {
    if (filter.empty()) {
        QTableWidgetItem* item = header_item(text, icon);
        item->setToolTip(QString("Click to show only some ") + filter_name);
        return item;
    }
    auto* item = new QTableWidgetItem(text);
    item->setIcon(QIcon(filter_in_force_icon(icon)));
    QString shown;
    for (const std::string& label : filter.texts)
        shown += (shown.isEmpty() ? "" : ", ") + QString::fromStdString(label);
    item->setToolTip(QString("Header filter in force: only the ") + filter_name + " " + shown +
                     ". Click to change it.");
    return item;
}

QTableWidgetItem* small_item(const std::string& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    QFont font = item->font();
    font.setPointSize(7);
    item->setFont(font);
    item->setTextAlignment(alignment);
    return item;
}

// The height a text needs when laid out as the item views draw it.
int wrapped_text_height(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    return int(lay_out_wrapped(layout, width));
}

// The narrowest the system and subsystem columns are made to fit a long name.
constexpr int kNameColumnMinimum = 80;
// Above and below the text of the row that stands for no rows.
constexpr int kNoteRowMargin = 10;

// Paints a system or subsystem name that spans more rows than the view shows in the part of its
// cell that is in view, at the top of that part, so the name stays in sight wherever the table
// is scrolled. A cell seen whole is painted as usual.
class SpanNameDelegate : public QStyledItemDelegate {
  public:
    explicit SpanNameDelegate(QTableWidget* table) : QStyledItemDelegate(table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect visible = option.rect.intersected(table_->viewport()->rect());
        if (index.column() == 2 || table_->rowSpan(index.row(), index.column()) == 1 ||
            visible == option.rect || visible.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem shown = option;
        shown.rect = visible;
        initStyleOption(&shown, index);
        shown.displayAlignment = (shown.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
    }

  private:
    QTableWidget* table_;
};

// A hazard table whose rows follow the width of the mitigations column: the column takes the
// table's spare width, which changes when the tab is first shown, with the window, and when a
// scroll bar comes or goes. Every such change passes through the view's geometry update, where
// the header signals do not always arrive.
class MitigationTable : public QTableWidget {
  public:
    // Rows are kept compact (their contents height less 12 pixels, at least 12), but never lower
    // than the mitigation text needs at the width its column has now, so none is cut.
    void fit_rows() {
        fitted_width_ = columnWidth(2);
        if (rowCount() == 1 && columnSpan(0, 0) == columnCount()) {
            // The one line across the table that says why it has no rows.
            const QTableWidgetItem* note = item(0, 0);
            const int width = columnWidth(0) + columnWidth(1) + columnWidth(2) - 8;
            setRowHeight(0, wrapped_text_height(note->text(), note->font(), std::max(width, 40)) +
                                kNoteRowMargin);
            return;
        }
        resizeRowsToContents();
        for (int row = 0; row < rowCount(); ++row)
            setRowHeight(row, std::max({rowHeight(row) - 12, 12, mitigation_height(row)}));
    }

  protected:
    // The system and subsystem columns fit their names, but a name of any length leaves the
    // mitigations column at least half the table's width: the long name wraps instead.
    int sizeHintForColumn(int column) const override {
        const int hint = QTableWidget::sizeHintForColumn(column);
        if (column == 2) return hint;
        return std::min(hint, std::max(kNameColumnMinimum, viewport()->width() / 4));
    }

    void updateGeometries() override {
        QTableWidget::updateGeometries();
        if (fitted_width_ >= 0 && columnWidth(2) != fitted_width_) fit_rows();
    }

    // A spanning name is painted where the view is, so a scroll paints the whole view again,
    // not only the strip it uncovers.
    void scrollContentsBy(int dx, int dy) override {
        QTableWidget::scrollContentsBy(dx, dy);
        if (dy != 0) viewport()->update();
    }

  private:
    // The row height that shows the row's mitigation whole: its text laid out in the text
    // rectangle the style gives the cell (less the style's text margins), plus what the cell
    // keeps above and below that rectangle and the grid line.
    int mitigation_height(int row) const {
        const QTableWidgetItem* mitigation = item(row, 2);
        if (!mitigation) return 0;
        const int grid = showGrid() ? 1 : 0;
        QStyleOptionViewItem option = viewOptions();
        option.rect = QRect(0, 0, columnWidth(2) - grid, 1 << 16);
        option.features |= QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDisplay;
        option.text = mitigation->text();
        option.font = mitigation->font();
        const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        return wrapped_text_height(option.text, option.font, text.width() - 2 * margin) +
               (option.rect.height() - text.height()) + grid;
    }

    int fitted_width_ = -1; // -1 while the rows keep the heights they were given
};

void fill_table(QTableWidget* table, const HazardTableLayout& layout) {
    table->setRowCount(layout.row_count);
    for (const HazardTableCell& cell : layout.cells) {
        const bool mitigation = cell.column == 2;
        table->setItem(
            cell.row, cell.column,
            small_item(cell.text, Qt::AlignLeft | (mitigation ? Qt::AlignTop : Qt::AlignVCenter)));
        if (cell.row_span > 1) table->setSpan(cell.row, cell.column, cell.row_span, 1);
    }
}

void fill_no_data_row(QTableWidget* table, const HazardTableLayout& no_data) {
    table->setRowCount(no_data.row_count);
    for (const HazardTableCell& cell : no_data.cells)
        table->setItem(cell.row, cell.column,
                       new QTableWidgetItem(QString::fromStdString(cell.text)));
    table->resizeRowsToContents();
    table->setRowHeight(0, 10);
}

// In place of rows the header filters left none of: one line across the table saying so, under
// the headers that change the filters.
void fill_no_rows_note(QTableWidget* table, const HeaderFilters& filters) {
    table->setRowCount(1);
    auto* note = new QTableWidgetItem(QString::fromStdString(no_rows_note(filters)));
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    note->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setItem(0, 0, note);
    table->setSpan(0, 0, 1, 3);
}

} // namespace

QTableWidget* make_hazard_table(const HazardTab& hazard, const QPixmap& header_icon) {
    auto* table = new MitigationTable;
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    table->setColumnCount(3);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(8);
    QHeaderView* header = table->horizontalHeader();
    header->setVisible(true);
    header->setFixedHeight(30);
    header->setIconSize(QSize(50, 50));
    table->setHorizontalHeaderItem(
        0, filter_header_item("Systems at-risk", header_icon, "systems", hazard.filters.systems));
    table->setHorizontalHeaderItem(1, filter_header_item("Subsystems at-risk", header_icon,
                                                         "subsystems", hazard.filters.subsystems));
    table->setHorizontalHeaderItem(2, new QTableWidgetItem("Mitigations"));
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    table->setColumnWidth(0, 120);
    table->setColumnWidth(1, 160);
    header->setSectionsClickable(true);
    table->setStyleSheet(kHazardTableStyle);
    table->setItemDelegate(new SpanNameDelegate(table));
    if (hazard.layout.no_data) {
        fill_no_data_row(table, hazard.layout);
        return table;
    }
    if (hazard.layout.row_count == 0 &&
        !(hazard.filters.systems.empty() && hazard.filters.subsystems.empty())) {
        fill_no_rows_note(table, hazard.filters);
    } else {
        fill_table(table, hazard.layout);
    }
    table->fit_rows();
    return table;
}

} // namespace velmora
