// One table per top hazard of the tract clicked last: systems, subsystems and mitigations, with
// header clicks that narrow every hazard table to chosen systems or subsystems.
#include <algorithm>

#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextLayout>

#include "app/my_app.h"
#include "detail/hazard_table_layout.h"
#include "export/text_wrapping.h"

namespace velmora {

namespace {

constexpr const char* kHazardTableStyle =
    "QTableWidget::item { border: 1px solid #D0D0D0; padding: 0px; margin: 0px; }"
    "QHeaderView::section { padding: 2px; margin: 0px; }";

QTableWidgetItem* header_item(const QString& text, const QPixmap& icon) {
    auto* item = new QTableWidgetItem(text);
    if (!icon.isNull())
        item->setIcon(QIcon(icon.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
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

NormLabelSet normalized(const std::set<std::string>& texts) {
    NormLabelSet out;
    for (const std::string& text : texts)
        out.insert(norm_label(std::string_view(text)));
    return out;
}

} // namespace

QTableWidget* MyApp::_make_hazard_table_widget(const std::string& hazard_name) {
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
    table->setHorizontalHeaderItem(0, header_item("Systems at-risk", _load_icon("F_NB.png")));
    table->setHorizontalHeaderItem(1, header_item("Subsystems at-risk", _load_icon("F_NB.png")));
    table->setHorizontalHeaderItem(2, new QTableWidgetItem("Mitigations"));
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    table->setColumnWidth(0, 120);
    table->setColumnWidth(1, 160);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this, table, hazard_name](int column) {
        _guarded("hazard table header",
                 [&] { _on_hazard_tab_header_clicked(table, hazard_name, column); });
    });
    table->setStyleSheet(kHazardTableStyle);

    const std::string key = _hazard_lookup_name(hazard_name);
    const GroupedMitigations grouped = _grouped_mitigations_for_hazard(key);
    std::vector<Value> subsystem_names;
    for (const std::string& name : grouped.keys())
        subsystem_names.push_back(Value::text(name));
    _log({"TAB hazard:", hazard_name, "->", key,
          "grouped keys:", Value::list(std::move(subsystem_names))});

    if (grouped.empty()) {
        const HazardTableLayout no_data = no_data_hazard_table_layout(key);
        table->setRowCount(no_data.row_count);
        for (const HazardTableCell& cell : no_data.cells)
            table->setItem(cell.row, cell.column,
                           new QTableWidgetItem(QString::fromStdString(cell.text)));
        table->resizeRowsToContents();
        table->setRowHeight(0, 10);
        return table;
    }

    const HazardTableLayout layout = hazard_table_layout(grouped, _sel_systems, _sel_subsystems);
    table->setRowCount(layout.row_count);
    for (const HazardTableCell& cell : layout.cells) {
        const bool mitigation = cell.column == 2;
        table->setItem(
            cell.row, cell.column,
            small_item(cell.text, Qt::AlignLeft | (mitigation ? Qt::AlignTop : Qt::AlignVCenter)));
        if (cell.row_span > 1) table->setSpan(cell.row, cell.column, cell.row_span, 1);
    }
    table->fit_rows();
    return table;
}

void MyApp::_on_hazard_tab_header_clicked(QTableWidget* table_clicked,
                                          const std::string& hazard_name, int col) {
    // The dialog runs its own event loop; the table is looked at again only if it still exists.
    const QPointer<QTableWidget> table(table_clicked);
    const std::string key = _hazard_lookup_name(hazard_name);
    if (col == 0) {
        const auto chosen = _multi_select_dialog("Filter Systems at Risk",
                                                 _systems_for_hazard_synthetic(key), _sel_systems);
        if (!chosen) return;
        _sel_systems = normalized(*chosen);
        _sel_subsystems.clear();
    } else if (col == 1) {
        const auto chosen = _multi_select_dialog("Filter Subsystems at Risk",
                                                 _assets_for_hazard_and_systems(key, _sel_systems),
                                                 _sel_subsystems);
        if (!chosen) return;
        _sel_subsystems = normalized(*chosen);
    } else {
        return;
    }
    if (table) _refresh_current_hazard_tab(table, hazard_name);
}

void MyApp::_refresh_current_hazard_tab(QTableWidget* table, const std::string& hazard_name) {
    QTableWidget* rebuilt = _make_hazard_table_widget(hazard_name);
    const int index = detail_tabs->indexOf(table);
    if (index < 0) {
        table->deleteLater();
        delete rebuilt;
        return;
    }
    const QString label = detail_tabs->tabText(index);
    detail_tabs->removeTab(index);
    table->deleteLater();
    detail_tabs->insertTab(index, rebuilt, label);
    detail_tabs->setCurrentIndex(index);
}

} // namespace velmora
