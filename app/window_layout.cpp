// The widget tree of the main window: filter block, radar view, count label, map view and the
// detail block. What the controls do is wired by the refresh cycle.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "app/my_app.h"
#include "app/window_fit.h"
#include "filter/place_selector.h"

namespace velmora {

namespace {

// Copies the label's current font, so only the weight changes and family and size stay.
void make_bold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

QLabel* bold_label(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    make_bold(label);
    return label;
}

// Zero margins leave the spacing alone to separate items, so nested layouts add no padding; only
// root sets margins, of 8.
template <class Layout> Layout* layout_with(int spacing, const QString& name) {
    auto* layout = new Layout;
    layout->setObjectName(name);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A fixed height of 80 with a Fixed vertical policy keeps every selector row equally tall;
// horizontally the box may grow past its size hint but never shrinks below it.
PlaceSelector* place_selector(const QString& name, const QString& tool_tip) {
    auto* box = new PlaceSelector;
    box->setObjectName(name);
    box->setToolTip(tool_tip);
    box->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    box->setFixedHeight(80);
    return box;
}

// Right-aligned with no margin or padding, so the four labels end flush against their selectors in
// the grid's first column.
QLabel* selector_label(const QString& text, const QString& name, QComboBox* buddy) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setContentsMargins(0, 0, 0, 0);
    label->setStyleSheet("margin: 0; padding: 0;");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

QCheckBox* checkbox(const QString& text, std::string_view name) {
    auto* box = new QCheckBox(text);
    // A string_view need not end in a null, so its length is passed explicitly.
    box->setObjectName(QString::fromUtf8(name.data(), int(name.size())));
    return box;
}

QWebEngineView* web_view(const QString& name) {
    auto* view = new QWebEngineView;
    view->setObjectName(name);
    // Without this attribute, pages loaded from local files cannot fetch remote URLs.
    view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    return view;
}

// The smallest map and radar chart that can still be read and clicked.
constexpr QSize kChartMinimum(320, 200);

// Tabs of at least 170 px are never elided, so the bar can overflow; the scroll buttons set in
// _build_map_and_side then reach the rest.
constexpr const char* kDetailTabsStyle =
    "QTabWidget::pane { border: 1px solid #C0C0C0; background: white; }"
    "QTabBar::tab { background: #EAEAEA; border: 1px solid #C0C0C0; padding: 8px 16px; "
    "margin-right: 2px; min-width: 170px; }"
    "QTabBar::tab:selected { background: white; font-weight: bold; }";

} // namespace

// Builds only the empty layout tree and keeps its inner layouts in members that _build_filters,
// _build_radar and _build_map_and_side fill, so it runs before them. root stacks top_row,
// count_label and bottom_row. top_row holds header_row over columns, and columns holds the grid
// col1 beside col2, which holds row1 (col2_1 and col2_2).
void MyApp::_build_skeleton() {
    auto* central = new QWidget;
    central->setObjectName("central");
    // On a screen smaller than the content needs, the content scrolls instead of being squeezed
    // below what its controls need; at the usual size no scroll bar shows.
    auto* scroll = new QScrollArea;
    scroll->setObjectName("central_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // With widgetResizable the central widget follows the viewport, and scroll bars appear only
    // when the viewport is smaller than the widget's minimum size.
    scroll->setWidgetResizable(true);
    scroll->setWidget(central);
    setCentralWidget(scroll);

    col1 = new QGridLayout;
    col1->setObjectName("col1");
    col1->setVerticalSpacing(10);
    col1->setHorizontalSpacing(0);
    auto* col1_box = new QWidget;
    col1_box->setObjectName("col1_box");
    col1_box->setLayout(col1);

    col2_1 = layout_with<QVBoxLayout>(14, "col2_1");
    col2_2 = layout_with<QVBoxLayout>(14, "col2_2");
    row1 = layout_with<QHBoxLayout>(18, "row1");
    row1->addLayout(col2_1);
    row1->addLayout(col2_2);
    col2 = layout_with<QVBoxLayout>(4, "col2");

    header_row = layout_with<QHBoxLayout>(8, "header_row");
    auto* columns = layout_with<QHBoxLayout>(20, "columns");
    columns->addWidget(col1_box);
    columns->addLayout(col2);
    auto* top_left = layout_with<QVBoxLayout>(2, "top_left");
    top_left->addLayout(header_row);
    top_left->addLayout(columns);
    top_row = layout_with<QHBoxLayout>(4, "top_row");
    top_row->addLayout(top_left);

    bottom_row = layout_with<QHBoxLayout>(8, "bottom_row");
    count_label = new QLabel("Number of Communities in Dataset: 0");
    count_label->setObjectName("count_label");

    auto* root = new QVBoxLayout;
    root->setObjectName("root");
    root->setSpacing(8);
    root->setContentsMargins(8, 8, 8, 8);
    root->addLayout(top_row);
    root->addWidget(count_label);
    root->addLayout(bottom_row);
    central->setLayout(root);
}

// Adds into header_row, col1, col2, col2_1 and col2_2, so _build_skeleton must have run.
void MyApp::_build_filters() {
    header_row->addWidget(bold_label("Community Filters", "title_geo"));
    header_row->addWidget(bold_label("Filter Communities by High Risk", "title_haz"));

    State = place_selector("State", "Filter by State");
    County = place_selector("County", "Filter by County");
    Zip = place_selector("Zip", "Filter by ZIP");
    Tract = place_selector("Tract", "Filter by Census Tract");
    lbl_state = selector_label("State:", "lbl_state", State);
    lbl_county = selector_label("County:", "lbl_county", County);
    lbl_zip = selector_label("ZIP:", "lbl_zip", Zip);
    lbl_tract = selector_label("Census Tract:", "lbl_tract", Tract);
    Tribal = checkbox("Tribal Communities", "Tribal");
    Tribal->setStyleSheet("QCheckBox { margin-top: 0px; margin-bottom: 0px; }");

    // Row r puts the label in column 0 and its selector in column 1: rows 0 to 3 hold State,
    // County, ZIP and Tract, and Tribal spans both columns in row 4.
    const std::array<std::pair<QLabel*, QComboBox*>, 4> rows = {
        {{lbl_state, State}, {lbl_county, County}, {lbl_zip, Zip}, {lbl_tract, Tract}}};
    for (int r = 0; r < int(rows.size()); ++r) {
        col1->addWidget(rows[r].first, r, 0);
        col1->addWidget(rows[r].second, r, 1);
        // Zero minimum height and stretch keep each row at its selector's fixed 80 px instead of
        // sharing spare height.
        col1->setRowMinimumHeight(r, 0);
        col1->setRowStretch(r, 0);
    }
    col1->addWidget(Tribal, 4, 0, 1, 2);
    col1->setContentsMargins(0, 0, 0, 0);
    col1->setVerticalSpacing(1);
    col1->setHorizontalSpacing(3);
    // Column 1 takes all spare width, so the selectors widen while the labels keep their natural
    // width.
    col1->setColumnStretch(0, 0);
    col1->setColumnStretch(1, 1);

    // Entry h gets its checkbox at index h of hazard_checkboxes, named by its checkbox field, in
    // col2_1 when left_panel is set, else col2_2.
    for (std::size_t h = 0; h < HAZARDS.size(); ++h) {
        hazard_checkboxes[h] =
            checkbox(QString::fromUtf8(HAZARDS[h].label.data(), int(HAZARDS[h].label.size())),
                     HAZARDS[h].checkbox);
        (HAZARDS[h].left_panel ? col2_1 : col2_2)->addWidget(hazard_checkboxes[h]);
    }
    Reliability = checkbox("Electrical Reliability", "Reliability");
    // Reliability is not a HAZARDS entry and goes below whatever hazards were placed in col2_2.
    col2_2->addWidget(Reliability);

    Reset = new QPushButton("&Reset");
    Reset->setObjectName("Reset");
    Reset->setToolTip("Reset filters");
    Reset->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    col2->addLayout(row1);
    col2->addWidget(Reset);

    // Connected only after every filter widget, Reset included, exists and is placed.
    _connect_filter_signals();
}

// Measures the central widget's minimum size hint, so the widgets must be built first. The style's
// title-bar height serves as the frame above the window area. With no primary screen, the geometry
// is left as it was.
void MyApp::_fit_to_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const WindowFit fit =
        fit_window(screen->availableGeometry(), centralWidget()->minimumSizeHint(),
                   style()->pixelMetric(QStyle::PM_TitleBarHeight));
    setGeometry(fit.geometry);
    setMinimumSize(fit.minimum);
}

void MyApp::_build_radar() {
    radar_view = web_view("radar_view");
    radar_view->setMinimumSize(kChartMinimum);
    auto* radar_box = new QWidget;
    radar_box->setObjectName("radar_box");
    auto* radar_wrapper = new QVBoxLayout(radar_box);
    radar_wrapper->setObjectName("radar_wrapper");
    radar_wrapper->addWidget(bold_label("Community Risk Radar", "radar_title"));
    radar_wrapper->addWidget(radar_view);
    // Stretch 1 against top_left's 0 gives the radar all the width the filter block does not need.
    top_row->addWidget(radar_box, 1);
}

void MyApp::_build_map_and_side() {
    map_view = web_view("map_view");
    map_view->setMinimumSize(kChartMinimum);
    map_view->setToolTip("");
    // The map and table_container both get stretch 2, so bottom_row splits spare width between
    // them equally.
    bottom_row->addWidget(map_view, 2);

    auto* table_container = new QWidget;
    table_container->setObjectName("table_container");
    table_container->setMinimumWidth(60);
    auto* table_block = new QVBoxLayout(table_container);
    table_block->setObjectName("table_block");
    table_block->setSpacing(4);
    // Only a left margin of 8, separating the table from the map on top of bottom_row's spacing of
    // 8.
    table_block->setContentsMargins(8, 0, 0, 0);
    haz_table_title = bold_label("Hazard and Mitigations Table", "haz_table_title");
    // The title names a place from the data file: shown as text, never read as markup.
    haz_table_title->setTextFormat(Qt::PlainText);
    detail_tabs = new QTabWidget;
    detail_tabs->setObjectName("detail_tabs");
    detail_tabs->setDocumentMode(true);
    detail_tabs->setUsesScrollButtons(true);
    detail_tabs->setElideMode(Qt::ElideNone);
    // Scroll buttons are set on the bar as well as the widget; with non-expanding, unelided tabs,
    // titles stay whole and overflow scrolls.
    detail_tabs->tabBar()->setUsesScrollButtons(true);
    detail_tabs->tabBar()->setExpanding(false);
    detail_tabs->setStyleSheet(kDetailTabsStyle);
    table_block->addWidget(haz_table_title);
    table_block->addWidget(detail_tabs);
    bottom_row->addWidget(table_container, 2);
}

} // namespace velmora
