#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QWidget>

#include "detail/comparison_table.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QTableView;

namespace velmora {

// The comparison as a table model: one row per measure, one column per tract. The columns stand
// in selection order until a measure orders them; the tracts' colours never change with it.
class ComparisonModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // A new comparison, in selection order.
    void set_table(ComparisonTable table);
    // Orders the columns by a measure's values, highest first; the same measure again turns the
    // order round.
    void order_by(int measure_row);
    // The tract a column shows now.
    const ComparedTract& tract_at(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    ComparisonTable table_;
    std::vector<std::size_t> order_; // tract position of each column
    int ordered_by_ = -1;
    bool descending_ = true;
};

// The "Compare" tab: the selected tracts side by side, or a line saying how to select them.
// Ctrl+C copies the selected cells as tab-separated text; a row's name orders the columns by
// it; a column's header menu, or Delete on selected columns, asks to remove the tract from the
// selection (removeRequested).
class CompareTab : public QWidget {
    Q_OBJECT

  public:
    explicit CompareTab(QWidget* parent = nullptr);

    void show_comparison(ComparisonTable table);
    QTableView* table_view() const { return view_; }
    const ComparisonModel& model() const { return *model_; }
    // The menu of a column's header; the caller runs it.
    QMenu* column_menu(int column);
    // The selected cells as a spreadsheet takes them: their bounding rows and columns, cells
    // outside the selection empty.
    QString selected_cells_text() const;

  signals:
    void removeRequested(const QString& fips);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void copy_selection() const;
    void remove_selected_columns();
    void show_header_menu(const QPoint& at);

    ComparisonModel* model_;
    QTableView* view_;
    QLabel* empty_;
    QStackedWidget* pages_;
};

} // namespace velmora
