/*
 * Shows a comparison of tracts as a table, with measures as rows and tracts as columns.
 * ComparisonModel keeps the ComparisonTable together with order_, which maps each displayed column
 * to a tract position; reordering by a measure changes only that map, and data and headerData read
 * cells through it. CompareTab stacks the table over an explanatory label, showing the label when
 * no tract is compared. It turns Ctrl+C, Delete, clicks on row headers and the column header's
 * context menu into copying, reordering and removeRequested signals.
 */
#include "detail/compare_tab.h"

#include <algorithm>
#include <numeric>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr const char* kNoTractsText =
    "No tracts are selected. Click tracts on the map, or choose one in the Tract selector, to "
    "compare them here side by side.";
constexpr const char* kRemoveText = "Remove from Selection";
constexpr int kSwatchSize = 12;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The swatch is a 12-pixel square filled with the tract's colour and outlined in grey. The outline
// is drawn at size - 1 because a one-pixel pen's drawRect covers one pixel more than the given
// width.
QPixmap colour_swatch(const std::string& colour) {
    QPixmap swatch(kSwatchSize, kSwatchSize);
    swatch.fill(QColor(qs(colour)));
    QPainter painter(&swatch);
    painter.setPen(QColor("#606060"));
    painter.drawRect(0, 0, kSwatchSize - 1, kSwatchSize - 1);
    return swatch;
}

} // namespace

void ComparisonModel::set_table(ComparisonTable table) {
    beginResetModel();
    table_ = std::move(table);
    // The identity order comes first, so column i shows tract i, in selection order.
    order_.resize(table_.tracts.size());
    std::iota(order_.begin(), order_.end(), std::size_t(0));
    // A measure the user ordered by goes on ordering the new comparison.
    if (ordered_by_ >= 0 && std::size_t(ordered_by_) < table_.measures.size())
        order_ = tracts_ordered_by(table_.measures[std::size_t(ordered_by_)], descending_);
    endResetModel();
}

void ComparisonModel::order_by(int measure_row) {
    if (measure_row < 0 || std::size_t(measure_row) >= table_.measures.size()) return;
    // Clicking the ordered measure again flips the direction, while a different measure starts
    // highest first. For example, clicking row 3 twice gives highest first, then lowest first.
    descending_ = measure_row == ordered_by_ ? !descending_ : true;
    ordered_by_ = measure_row;
    beginResetModel();
    order_ = tracts_ordered_by(table_.measures[std::size_t(measure_row)], descending_);
    endResetModel();
}

const ComparedTract& ComparisonModel::tract_at(int column) const {
    // at() throws std::out_of_range for a column outside the table instead of reading past the
    // end.
    return table_.tracts.at(order_.at(std::size_t(column)));
}

int ComparisonModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no rows or columns.
    return parent.isValid() ? 0 : int(table_.measures.size());
}

int ComparisonModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(table_.tracts.size());
}

QVariant ComparisonModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    // The row picks the measure directly, while the column goes through order_ to the tract's cell
    // position.
    const ComparisonCell& cell =
        table_.measures[std::size_t(index.row())].cells[order_[std::size_t(index.column())]];
    switch (role) {
    case Qt::DisplayRole:
        return qs(cell.text);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        if (cell.marked) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::BackgroundRole:
        // Marked cells are shown bold on the kMarkedTint background.
        return cell.marked ? QVariant(QColor(kMarkedTint.data())) : QVariant();
    default:
        return {};
    }
}

QVariant ComparisonModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // Measure names come only as display text, and sections outside the measures give nothing.
        if (role != Qt::DisplayRole || section < 0 || section >= rowCount()) return {};
        return qs(table_.measures[std::size_t(section)].label);
    }
    if (section < 0 || section >= columnCount()) return {};
    const ComparedTract& tract = tract_at(section);
    switch (role) {
    case Qt::DisplayRole: {
        const std::string place = compared_place(tract);
        // The header shows the code alone when no place is known, otherwise the code with the
        // place on a second line.
        return qs(place.empty() ? tract.fips : tract.fips + "\n" + place);
    }
    case Qt::DecorationRole:
        // The swatch is found through order_, so a tract keeps its colour after reordering.
        return colour_swatch(tract.color);
    default:
        return {};
    }
}

CompareTab::CompareTab(QWidget* parent) : QWidget(parent) {
    setObjectName("compare_tab");
    model_ = new ComparisonModel(this);
    view_ = new QTableView;
    view_->setObjectName("compare_table");
    view_->setModel(model_);
    view_->setWordWrap(false);
    view_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->verticalHeader()->setSectionsClickable(true);
    // Rows as low as a line of text, so the twenty-three measures fit a small window.
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->verticalHeader()->setToolTip("Click a measure to order the tracts by it");

    empty_ = new QLabel(kNoTractsText);
    empty_->setObjectName("compare_empty");
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    empty_->setMargin(8);

    pages_ = new QStackedWidget;
    pages_->addWidget(empty_);
    pages_->addWidget(view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    // Ctrl+C and Delete act on the table while it has the focus.
    view_->installEventFilter(this);

    connect(view_->verticalHeader(), &QHeaderView::sectionClicked, this,
            [this](int row) { model_->order_by(row); });
    connect(view_->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &CompareTab::show_header_menu);
}

void CompareTab::show_comparison(ComparisonTable table) {
    const bool none = table.tracts.empty();
    model_->set_table(std::move(table));
    // set_table has already reset the model, so the table page never shows the old comparison.
    pages_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : view_);
    // Columns are refitted to the new cells and headers on every call, including two-line headers.
    view_->resizeColumnsToContents();
}

bool CompareTab::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the view are handled here; every other object and event goes to the base
    // filter.
    if (watched != view_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
        copy_selection();
        return true;
    }
    if (key->matches(QKeySequence::Delete)) {
        remove_selected_columns();
        return true;
    }
    // Other keys are not consumed, so the view handles them as usual.
    return false;
}

QMenu* CompareTab::column_menu(int column) {
    auto* menu = new QMenu(this);
    // WA_DeleteOnClose frees the menu when it closes, so menus made on each request do not pile up
    // under the tab.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The code is read now, so the action removes the tract that was under the click, even if the
    // columns are reordered before it is triggered.
    const QString fips = qs(model_->tract_at(column).fips);
    connect(menu->addAction(kRemoveText), &QAction::triggered, this,
            [this, fips] { emit removeRequested(fips); });
    return menu;
}

QString CompareTab::selected_cells_text() const {
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    // This computes the bounding box of all selected indexes. For example, a selection of (1,2)
    // and (3,0) spans rows 1 to 3 and columns 0 to 2.
    int top = selected[0].row(), bottom = top, left = selected[0].column(), right = left;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    std::vector<std::vector<std::string>> rows(
        std::size_t(bottom - top + 1), std::vector<std::string>(std::size_t(right - left + 1)));
    // Each display text is placed by its offset from the box's corner, so index (3,0) in that
    // example lands at rows[2][0].
    for (const QModelIndex& index : selected)
        rows[std::size_t(index.row() - top)][std::size_t(index.column() - left)] =
            index.data().toString().toStdString();
    return qs(tab_separated(rows));
}

void CompareTab::copy_selection() const {
    const QString text = selected_cells_text();
    // An empty selection leaves the clipboard untouched.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void CompareTab::remove_selected_columns() {
    std::vector<QString> codes;
    // selectedColumns counts only columns whose every row is selected. All codes are read before
    // the first signal is emitted.
    for (const QModelIndex& column : view_->selectionModel()->selectedColumns())
        codes.push_back(qs(model_->tract_at(column.column()).fips));
    for (const QString& fips : codes)
        emit removeRequested(fips);
}

void CompareTab::show_header_menu(const QPoint& at) {
    // logicalIndexAt gives -1 outside any section, such as to the right of the last column, and
    // then no menu is shown.
    const int column = view_->horizontalHeader()->logicalIndexAt(at);
    if (column < 0) return;
    // The click point is mapped from the header's viewport to global coordinates, which popup
    // expects.
    column_menu(column)->popup(view_->horizontalHeader()->viewport()->mapToGlobal(at));
}

} // namespace velmora
