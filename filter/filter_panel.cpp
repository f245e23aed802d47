/*
 * Builds the filter block's widgets and carries out the FilterView calls the controller makes on
 * it. The constructor lays out the place grid on the left and the hazard and reliability boxes
 * with Reset on the right, then wires each control's change to one of the panel's signals. choose
 * and uncheck set controls under a QSignalBlocker, so those updates do not come back as signals,
 * and filter_state reads everything into a FilterState. Check boxes share one index: 0 is Tribal
 * Communities, 1 to HAZARDS.size() the hazards, and the next is Electrical Reliability.
 */
#include "filter/filter_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "community/reference_tables.h"
#include "filter/filter_description.h"
#include "filter/place_selector.h"

namespace velmora {

namespace {

// What each box keeps, said where the user meets it.
QString hazard_box_tool_tip() {
    // Built from hazard_limit when each box is made, so the tip shows the limit as it stood when
    // the panel was built.
    return QString::fromStdString("score above " + threshold_text(hazard_limit) + " of 100");
}

QString reliability_box_tool_tip() {
    return QString::fromStdString("reliability index above " +
                                  threshold_text(RELIABILITY_THRESHOLD));
}

// Copies the label's current font and only sets it bold, so family and size stay as the style
// gives them.
QLabel* bold_label(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Zero margins let nested layouts line up without an extra inset; only the spacing between items
// differs from one layout to the next.
template <class Layout> Layout* layout_with(int spacing, const QString& name) {
    auto* layout = new Layout;
    layout->setObjectName(name);
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

PlaceSelector* place_selector(const QString& name, const QString& tool_tip) {
    auto* box = new PlaceSelector;
    box->setObjectName(name);
    box->setToolTip(tool_tip);
    box->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    // The fixed 80-pixel height keeps every selector the same height whatever it holds, while
    // MinimumExpanding lets its width grow with the column.
    box->setFixedHeight(80);
    return box;
}

// The buddy link passes the label's mnemonic, if it has one, on to its selector. The stylesheet
// removes any margin or padding the style would add.
QLabel* selector_label(const QString& text, const QString& name, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setContentsMargins(0, 0, 0, 0);
    label->setStyleSheet("margin: 0; padding: 0;");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

QCheckBox* named_check_box(const QString& text, std::string_view name) {
    auto* box = new QCheckBox(text);
    // The name is built from the view's bytes and length as UTF-8, so the view need not end in a
    // null character.
    box->setObjectName(QString::fromUtf8(name.data(), int(name.size())));
    return box;
}

std::string current_text(const PlaceSelector* box) {
    return box->currentText().toStdString();
}

} // namespace

// The two builders create every control the connects below refer to, so they must run before any
// connect.
FilterPanel::FilterPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("filter_panel");
    auto* header_row = layout_with<QHBoxLayout>(8, "header_row");
    header_row->addWidget(bold_label("Community Filters", "title_geo"));
    header_row->addWidget(bold_label("Filter Communities by High Risk", "title_haz"));

    auto* col1_box = new QWidget;
    col1_box->setObjectName("col1_box");
    col1_box->setLayout(build_place_grid());
    auto* columns = layout_with<QHBoxLayout>(20, "columns");
    columns->addWidget(col1_box);
    columns->addLayout(build_check_boxes());

    auto* top_left = layout_with<QVBoxLayout>(2, "top_left");
    top_left->addLayout(header_row);
    top_left->addLayout(columns);
    setLayout(top_left);

    // Not added to the panel's layout and made without a parent, so it stays unparented until
    // another layout takes it.
    count_label_ = new QLabel("Number of Communities in Dataset: 0");
    count_label_->setObjectName("count_label");

    // All check boxes share filterChanged, which carries no value, so the new state has to be read
    // back with filter_state.
    for (QCheckBox* box : hazard_boxes_)
        connect(box, &QCheckBox::toggled, this, &FilterPanel::filterChanged);
    for (QCheckBox* box : {tribal_, reliability_})
        connect(box, &QCheckBox::toggled, this, &FilterPanel::filterChanged);
    // currentTextChanged also fires on changes made from code, which is why choose blocks it. Only
    // the tract signal passes the new text on.
    connect(state_, &QComboBox::currentTextChanged, this, &FilterPanel::stateChanged);
    connect(county_, &QComboBox::currentTextChanged, this, &FilterPanel::countyChanged);
    connect(zip_, &QComboBox::currentTextChanged, this, &FilterPanel::zipChanged);
    connect(tract_, &QComboBox::currentTextChanged, this, &FilterPanel::tractChanged);
    connect(reset_, &QPushButton::clicked, this, &FilterPanel::resetClicked);
}

QGridLayout* FilterPanel::build_place_grid() {
    state_ = place_selector("State", "Filter by State");
    county_ = place_selector("County", "Filter by County");
    zip_ = place_selector("Zip", "Filter by ZIP");
    tract_ = place_selector("Tract", "Filter by Census Tract");
    tribal_ = named_check_box("Tribal Communities", "Tribal");
    tribal_->setStyleSheet("QCheckBox { margin-top: 0px; margin-bottom: 0px; }");

    auto* grid = new QGridLayout;
    grid->setObjectName("col1");
    // Each entry pairs a label text and object name with its selector, and the entry's index r is
    // also its grid row.
    const std::array<std::tuple<const char*, const char*, PlaceSelector*>, 4> rows = {{
        {"State:", "lbl_state", state_},
        {"County:", "lbl_county", county_},
        {"ZIP:", "lbl_zip", zip_},
        {"Census Tract:", "lbl_tract", tract_},
    }};
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& [text, name, selector] = rows[r];
        grid->addWidget(selector_label(text, name, selector), r, 0);
        grid->addWidget(selector, r, 1);
        // Zero minimum height and no stretch keep the rows at their widgets' fixed height, with 1
        // pixel of spacing between them.
        grid->setRowMinimumHeight(r, 0);
        grid->setRowStretch(r, 0);
    }
    // Tribal Communities spans both columns in row 4, under the four selectors.
    grid->addWidget(tribal_, 4, 0, 1, 2);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(3);
    grid->setColumnStretch(0, 0);
    // Only the selector column stretches, so the labels keep their width while the selectors
    // widen.
    grid->setColumnStretch(1, 1);
    return grid;
}

QVBoxLayout* FilterPanel::build_check_boxes() {
    auto* col2_1 = layout_with<QVBoxLayout>(14, "col2_1");
    auto* col2_2 = layout_with<QVBoxLayout>(14, "col2_2");
    // Each box takes its label and object name from HAZARDS, and left_panel picks which of the two
    // columns it joins; the reliability box is added after them, at the end of the second column.
    for (std::size_t h = 0; h < HAZARDS.size(); ++h) {
        hazard_boxes_[h] = named_check_box(
            QString::fromUtf8(HAZARDS[h].label.data(), int(HAZARDS[h].label.size())),
            HAZARDS[h].checkbox);
        hazard_boxes_[h]->setToolTip(hazard_box_tool_tip());
        (HAZARDS[h].left_panel ? col2_1 : col2_2)->addWidget(hazard_boxes_[h]);
    }
    reliability_ = named_check_box("Electrical Reliability", "Reliability");
    reliability_->setToolTip(reliability_box_tool_tip());
    col2_2->addWidget(reliability_);

    reset_ = new QPushButton("&Reset");
    reset_->setObjectName("Reset");
    reset_->setToolTip("Reset filters");
    // The icon comes from the current style, so it follows the platform's look.
    reset_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

    auto* row1 = layout_with<QHBoxLayout>(18, "row1");
    row1->addLayout(col2_1);
    row1->addLayout(col2_2);
    auto* col2 = layout_with<QVBoxLayout>(4, "col2");
    col2->addLayout(row1);
    col2->addWidget(reset_);
    return col2;
}

// Maps the shared index: 0 gives Tribal, 1 to HAZARDS.size() gives hazard box index - 1, and
// anything larger gives the reliability box. With eighteen hazards, 1 is the first hazard, 18 the
// last, and 19 reliability.
QCheckBox* FilterPanel::check_box(std::size_t box) const {
    if (box == 0) return tribal_;
    if (box <= HAZARDS.size()) return hazard_boxes_[box - 1];
    return reliability_;
}

// Selector texts are copied as shown, sentinel texts included, and each box is stored under the
// same index check_box reads it by.
FilterState FilterPanel::filter_state() const {
    FilterState state;
    state.state = current_text(state_);
    state.county = current_text(county_);
    state.zip = current_text(zip_);
    state.tract = current_text(tract_);
    for (std::size_t box = 0; box < kCheckBoxCount; ++box)
        velmora::check_box(state, box) = check_box(box)->isChecked();
    return state;
}

// Refills all four selectors, then unchecks every box through uncheck, so no filterChanged is
// emitted.
void FilterPanel::show_start(const PlaceLists& lists) {
    state_->refill(lists.states, false);
    county_->refill(lists.counties, false);
    zip_->refill(lists.zips, false);
    tract_->refill(lists.tracts, false);
    for (std::size_t box = 0; box < kCheckBoxCount; ++box)
        uncheck(box);
}

// The state selector is left as it is; only the three lists under it are replaced.
void FilterPanel::show_places_of_state(const std::vector<std::string>& counties,
                                       const std::vector<std::string>& zips,
                                       const std::vector<std::string>& tracts) {
    county_->refill(counties, false);
    zip_->refill(zips, false);
    tract_->refill(tracts, false);
}

void FilterPanel::show_zips(const std::vector<std::string>& zips) {
    zip_->refill(zips, true);
}

void FilterPanel::show_tracts(const std::vector<std::string>& tracts) {
    tract_->refill(tracts, true);
}

void FilterPanel::show_count(std::size_t rows) {
    // The cast to qulonglong picks a single arg overload, whatever type size_t is on the platform.
    count_label_->setText(QString("Number of Communities in Dataset: %1").arg(qulonglong(rows)));
}

// Any field other than State, County and Zip goes to the tract selector.
void FilterPanel::choose(PlaceField field, const std::string& text) {
    PlaceSelector* selector = field == PlaceField::State    ? state_
                              : field == PlaceField::County ? county_
                              : field == PlaceField::Zip    ? zip_
                                                            : tract_;
    // Blocks currentTextChanged for this call only, so a choice made by the controller does not
    // come back as stateChanged, countyChanged, zipChanged or tractChanged.
    const QSignalBlocker blocker(selector);
    selector->setCurrentText(QString::fromStdString(text));
}

void FilterPanel::uncheck(std::size_t box) {
    QCheckBox* check = check_box(box);
    // Blocking toggled keeps filterChanged silent; `box` is read with check_box's mapping, so 0
    // unchecks Tribal.
    const QSignalBlocker blocker(check);
    check->setChecked(false);
}

} // namespace velmora
