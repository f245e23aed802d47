// The refresh cycle: the place selectors cascade, every filter change recomputes the table and
// redraws the count, the lists, the map, the detail block and the radar; Reset restores the
// start state.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "app/my_app.h"
#include "detail/community_data_tab.h"
#include "filter/place_selector.h"

namespace velmora {

namespace {

std::string current_text(const QComboBox* box) {
    return box->currentText().toStdString();
}

} // namespace

// The order is Tribal, the hazards in catalogue order, then Reliability, which is the numbering
// check_box uses.
std::vector<QCheckBox*> MyApp::_filter_checkboxes() const {
    std::vector<QCheckBox*> boxes = {Tribal};
    boxes.insert(boxes.end(), hazard_checkboxes.begin(), hazard_checkboxes.end());
    boxes.push_back(Reliability);
    return boxes;
}

// A ZIP change only refilters. A state, county or tract change goes through its own handler first.
void MyApp::_connect_filter_signals() {
    for (QCheckBox* box : _filter_checkboxes())
        connect(box, &QCheckBox::toggled, this,
                [this] { _guarded("filter change", [this] { _filter_and_refresh(); }); });
    connect(State, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        _guarded("state change", [&] { _on_state_changed(text); });
    });
    connect(County, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        _guarded("county change", [&] { _on_county_changed(text); });
    });
    connect(Zip, &QComboBox::currentTextChanged, this,
            [this] { _guarded("ZIP change", [this] { _filter_and_refresh(); }); });
    connect(Tract, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        _guarded("tract change", [&] { _on_tract_changed(text); });
    });
    connect(Reset, &QPushButton::clicked, this,
            [this] { _guarded("reset", [this] { _do_reset(); }); });
}

FilterState MyApp::_filter_state() const {
    FilterState state;
    state.state = current_text(State);
    state.county = current_text(County);
    state.zip = current_text(Zip);
    state.tract = current_text(Tract);
    state.tribal = Tribal->isChecked();
    for (std::size_t h = 0; h < HAZARDS.size(); ++h)
        state.hazards[h] = hazard_checkboxes[h]->isChecked();
    state.reliability = Reliability->isChecked();
    return state;
}

CommunityTable MyApp::_apply_filters(bool base_only) const {
    return apply_filters(geo_data, _filter_state(), {double(hazard_limit), RELIABILITY_THRESHOLD},
                         base_only);
}

// These lists come from the full table and are what _initialize_controls shows.
void MyApp::_prepare_lists() {
    state_list = velmora::state_list(geo_data);
    county_list = velmora::county_list(geo_data);
    zip_list = velmora::zip_list(geo_data);
    tract_list = velmora::tract_list(geo_data);
}

void MyApp::_initialize_controls() {
    // keep_choice false makes each selector show its first item. The boxes are unchecked with
    // their signals blocked, so no refresh runs for each box.
    State->refill(state_list, false);
    County->refill(county_list, false);
    Zip->refill(zip_list, false);
    Tract->refill(tract_list, false);
    for (QCheckBox* box : _filter_checkboxes()) {
        const QSignalBlocker blocker(box);
        box->setChecked(false);
    }
}

void MyApp::_refresh_dependent_options(const CommunityTable& table) {
    const QSignalBlocker county(County), zip(Zip), tract(Tract);
    // Called with the state's rows, so these lists ignore the check boxes. keep_choice false puts
    // County, ZIP and Tract back on their first item.
    County->refill(velmora::county_list(table), false);
    Zip->refill(velmora::zip_list(table), false);
    Tract->refill(velmora::tract_list(table), false);
}

void MyApp::_refresh_zip_only() {
    // The current ZIP stays when the place still lists it, else it becomes "None".
    Zip->refill(place_lists_.zips(geo_data, current_text(State), current_text(County)), true);
}

void MyApp::_refresh_tract_only() {
    // This reads the Zip text, so it must run after _refresh_zip_only, which may have just changed
    // that text to "None".
    Tract->refill(
        place_lists_.tracts(geo_data, current_text(State), current_text(County), current_text(Zip)),
        true);
}

void MyApp::_on_state_changed(const QString&) {
    // The lists are refilled first, so _filter_state then reads the reset County, ZIP and Tract
    // texts.
    _refresh_dependent_options(_apply_filters(true));
    _filter_and_refresh();
}

void MyApp::_on_county_changed(const QString&) {
    _refresh_zip_only();
    _refresh_tract_only();
    _filter_and_refresh();
}

void MyApp::_filter_and_refresh() {
    // The ZIP and tract lists are refilled after the count. An unchanged place comes from
    // place_lists_ without a rebuild.
    const CommunityTable table = _apply_filters();
    _set_current_df(table);
    count_label->setText(
        QString("Number of Communities in Dataset: %1").arg(qulonglong(table.row_count())));
    _refresh_zip_only();
    _refresh_tract_only();
    _render_map(table);
    haz_table_title->setText("Hazard and Mitigations Table");
    _show_community_text(EMPTY_COMMUNITY_DATA_HTML);
    _render_radar();
}

void MyApp::_on_tract_changed(const QString& text) {
    // An empty text or "None" means no tract is chosen, so a plain refresh runs.
    if (text.isEmpty() || text == QString::fromUtf8(kNoChoice.data(), int(kNoChoice.size()))) {
        _filter_and_refresh();
        return;
    }
    // The current table is set and the selection cleared before _on_click_fips runs, and the map
    // is drawn after it.
    const CommunityTable table = _apply_filters();
    _set_current_df(table);
    selected_fips.clear();
    _selected_color_map.clear();
    _on_click_fips(text);
    _render_map(table);
}

void MyApp::_do_reset() {
    selected_fips.clear();
    _selected_color_map.clear();
    // This call and each box that goes from checked to unchecked are not signal-blocked, so their
    // handlers run before the final _filter_and_refresh.
    State->setCurrentText(QString::fromUtf8(kAllStates.data(), int(kAllStates.size())));
    _refresh_dependent_options(geo_data);
    for (QCheckBox* box : _filter_checkboxes())
        box->setChecked(false);
    _filter_and_refresh();
    _sel_systems.clear();
    _sel_subsystems.clear();
}

} // namespace velmora
