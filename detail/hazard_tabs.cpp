// One table per top hazard of the tract clicked last: systems, subsystems and mitigations, with
// header clicks that narrow every hazard table to chosen systems or subsystems.
#include <QFontMetrics>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>

#include "app/my_app.h"
#include "detail/hazard_table_layout.h"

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

// Rows are kept compact (their contents height less 12 pixels, at least 12), but never lower
// than the mitigation text needs at the width its column has now, so no mitigation is cut.
void fit_row_heights(QTableWidget* table) {
    table->resizeRowsToContents();
    const int text_width = std::max(table->columnWidth(2) - 8, 1);
    for (int row = 0; row < table->rowCount(); ++row) {
        int height = std::max(table->rowHeight(row) - 12, 12);
        if (const QTableWidgetItem* mitigation = table->item(row, 2)) {
            const QRect text = QFontMetrics(mitigation->font())
                                   .boundingRect(QRect(0, 0, text_width, 1 << 20), Qt::TextWordWrap,
                                                 mitigation->text());
            height = std::max(height, text.height() + 4);
        }
        table->setRowHeight(row, height);
    }
}

NormLabelSet normalized(const std::set<std::string>& texts) {
    NormLabelSet out;
    for (const std::string& text : texts)
        out.insert(norm_label(std::string_view(text)));
    return out;
}

} // namespace

QTableWidget* MyApp::_make_hazard_table_widget(const std::string& hazard_name) {
    auto* table = new QTableWidget;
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
        table->setRowCount(1);
        table->setItem(0, 0, new QTableWidgetItem("No data"));
        table->setItem(0, 1, new QTableWidgetItem(""));
        table->setItem(
            0, 2,
            new QTableWidgetItem(QString::fromStdString("No mitigation rows found for: " + key)));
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
    fit_row_heights(table);
    // The mitigations column takes the table's spare width once shown, and again on every
    // resize: the rows follow it.
    connect(header, &QHeaderView::sectionResized, table, [table](int column) {
        if (column == 2) fit_row_heights(table);
    });
    return table;
}

void MyApp::_on_hazard_tab_header_clicked(QTableWidget* table, const std::string& hazard_name,
                                          int col) {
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
    _refresh_current_hazard_tab(table, hazard_name);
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
