// The orders of steps that follow each event, run on the controller with recording views: what
// the filter controls, the map, the radar chart and the detail block are asked to show, in
// order, against the sequences the refresh cycle, Reset, the Tract selector, clicks, hovers,
// Clear Selected Tracts and the header filters follow.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/app_data.h"
#include "app/explorer_controller.h"
#include "app/guarded_connect.h"
#include "community/json_reader.h"
#include "community/reference_tables.h"
#include "tests/recording_views.h"
#include "tests/table_fixture.h"

namespace velmora {
namespace {

using namespace velmora::testing;

// Three Alabama tracts (two in Autauga, one in Baldwin) and one in Texas; Autauga's first has
// a hurricane score above the limit and Baldwin as its twin.
AppData fixture_data() {
    std::vector<FixtureColumn> columns = {
        {"TRACTFIPS",
         {text("01001000100"), text("01001000200"), text("01003000100"), text("48477000100")}},
        {"STATE", {text("Alabama"), text("Alabama"), text("Alabama"), text("Texas")}},
        {"COUNTY", {text("Autauga"), text("Autauga"), text("Baldwin"), text("Washington")}},
        {"ZCTA5CE20",
         {Value::list({text("36003")}), Value::list({text("36006")}), Value::list({text("36502")}),
          Value::list({text("77833")})}},
        {"_lat", {num(32.5), num(32.4), num(30.7), num(30.2)}},
        {"_lon", {num(-86.6), num(-86.5), num(-87.7), num(-96.4)}},
        {"HRCN_EALS", {num(95), num(20), num(91), num(99)}},
        {"twins_topN",
         {Value::list({text("01003000100")}), Value::list({}), Value::list({}), Value::list({})}},
    };
    AppData data;
    data.geo_data = fixture_table(columns);
    data.ontology = read_json(R"({"Hurricane": {"Power Delivery": {
        "Switchgear": ["Raise cabinets", "Seal doors"], "Transformers": ["Anchor pads"]}}})")
                        .value;
    data.positions.set("01001000100", {32.5, -86.6});
    data.positions.set("01003000100", {30.7, -87.7});
    return data;
}

class ControllerTest : public ::testing::Test {
  public:
    ControllerTest()
        : data_(fixture_data()), filters_(steps_), map_(steps_), radar_(steps_), detail_(steps_),
          controller_(data_, {filters_, map_, radar_, detail_}, [this](LogParts parts) {
              std::string line;
              for (const LogPart& part : parts)
                  line += (line.empty() ? "" : " ") + part.text;
              log_.push_back(line);
          }) {
        controller_.start();
    }

    // The steps the event takes, from a clean record.
    Steps steps_of(const std::function<void()>& event) {
        steps_.clear();
        event();
        QCoreApplication::processEvents();
        return steps_;
    }

    Steps steps_;
    AppData data_;
    RecordingFilters filters_;
    RecordingMap map_;
    RecordingRadar radar_;
    RecordingDetail detail_;
    std::vector<std::string> log_;
    ExplorerController controller_;
};

const Steps kRefreshAll = {"count 4",
                           "zips: None,36003,36006,36502,77833",
                           "tracts: None,01001000100,01001000200,01003000100,48477000100",
                           "map",
                           "title: Hazard and Mitigations Table",
                           "text: empty",
                           "radar: Baseline"};

// Steps written out in the order the refresh cycle gives them.
TEST_F(ControllerTest, FilterEventsFollowTheRefreshCycle) {
    struct Case {
        const char* name;
        std::function<void(ControllerTest&)> event;
        Steps steps;
    };
    const std::vector<Case> cases = {
        {"a check box",
         [](ControllerTest& t) {
             t.filters_.state.hazards[7] = true; // Hurricane
             t.controller_.on_filter_changed();
         },
         {"count 3", "zips: None,36003,36006,36502,77833",
          "tracts: None,01001000100,01001000200,01003000100,48477000100", "map",
          "title: Hazard and Mitigations Table", "text: empty", "radar: Baseline"}},
        {"a state: its place lists from the state alone, then the refresh",
         [](ControllerTest& t) {
             t.filters_.state.county = "Washington";
             t.filters_.state.hazards[7] = true;
             t.filters_.state.state = "Alabama";
             t.controller_.on_state_changed();
         },
         {"place lists: None,Autauga,Baldwin / None,36003,36006,36502 / "
          "None,01001000100,01001000200,01003000100",
          "count 2", "zips: None,36003,36006,36502",
          "tracts: None,01001000100,01001000200,01003000100", "map",
          "title: Hazard and Mitigations Table", "text: empty", "radar: Baseline",
          "zoom 3045 3275 -8795 -8625"}},
        {"a county: its ZIP and tract lists, then the refresh",
         [](ControllerTest& t) {
             t.filters_.state.county = "Autauga";
             t.controller_.on_county_changed();
         },
         {"zips: None,36003,36006", "tracts: None,01001000100,01001000200", "count 2",
          "zips: None,36003,36006", "tracts: None,01001000100,01001000200", "map",
          "title: Hazard and Mitigations Table", "text: empty", "radar: Baseline",
          "zoom 3215 3275 -8685 -8625"}},
        {"the Tract selector back to None: the refresh",
         [](ControllerTest& t) { t.controller_.on_tract_changed("None"); }, kRefreshAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filters_.state = FilterState{};
        EXPECT_EQ(steps_of([&] { c.event(*this); }), c.steps);
    }
    // Start-up fills the lists, then runs the refresh of the full table.
    filters_.state = FilterState{};
    Steps start = {"start lists"};
    start.insert(start.end(), kRefreshAll.begin(), kRefreshAll.end());
    EXPECT_EQ(steps_of([&] { controller_.start(); }), start);
}

TEST_F(ControllerTest, SelectionEventsDrawTheSelectedTractsInTheirOrder) {
    const std::string first_colour = std::string(_palette[0]);
    const std::string second_colour = std::string(_palette[1]);
    struct Case {
        const char* name;
        std::function<void(ExplorerController&)> event;
        Steps steps;
    };
    const std::vector<Case> cases = {
        {"a click: title, tabs, radar, overlay of the tract and its twin in its colour",
         [](ExplorerController& c) { c.on_click_fips("01001000100"); },
         {"title: Hazard and Mitigations Table \u2014 Autauga, Alabama (Tract 01001000100)",
          "tabs: Community Data,Hurricane", "radar: Selected: Autauga, Alabama " + first_colour,
          "overlay " + first_colour + " " + first_colour}},
        {"a second click: the second tract in the next colour, the first keeps its own",
         [](ExplorerController& c) {
             c.on_click_fips("01001000100");
             c.on_click_fips("01003000100");
         },
         {"title: Hazard and Mitigations Table \u2014 Autauga, Alabama (Tract 01001000100)",
          "tabs: Community Data,Hurricane", "radar: Selected: Autauga, Alabama " + first_colour,
          "overlay " + first_colour + " " + first_colour,
          "title: Hazard and Mitigations Table \u2014 Baldwin, Alabama (Tract 01003000100)",
          "tabs: Community Data,Hurricane",
          "radar: Selected: Autauga, Alabama " + first_colour + ",Selected: Baldwin, Alabama " +
              second_colour,
          "overlay " + first_colour + " " + second_colour + " " + first_colour}},
        {"a click on a code without a row: selected, nothing shown",
         [](ExplorerController& c) { c.on_click_fips("99999999999"); },
         {}},
        {"a hover: the radar with the hover trace alone",
         [](ExplorerController& c) { c.on_hover_fips("48477000100"); },
         {"radar: Hover: Washington, Texas"}},
        {"the end of a hover: the radar without it",
         [](ExplorerController& c) { c.on_unhover_fips(); },
         {"radar: Baseline"}},
        {"a hover on a code without a row: nothing",
         [](ExplorerController& c) { c.on_hover_fips("x"); },
         {}},
        {"Clear Selected Tracts: the title names no tract, cleared text, radar, a new map",
         [](ExplorerController& c) { c.on_clear_selected_tracts(); },
         {"title: Hazard and Mitigations Table", "text: cleared", "radar: Baseline", "map"}},
        {"a tract chosen in its selector: the map of the filtered table, the tract selected "
         "alone on it with its overlay, and the map at the tract",
         [](ExplorerController& c) { c.on_tract_changed("01003000100"); },
         {"map", "title: Hazard and Mitigations Table \u2014 Baldwin, Alabama (Tract 01003000100)",
          "tabs: Community Data,Hurricane", "radar: Selected: Baldwin, Alabama " + first_colour,
          "overlay " + first_colour, "zoom 3045 3095 -8795 -8745"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_.on_clear_selected_tracts();
        EXPECT_EQ(steps_of([&] { c.event(controller_); }), c.steps);
    }
}

// Removing a tract from the selection: the others keep their colours on the radar, the overlay
// and the comparison; the detail block moves to the latest selected tract left only when the
// tract it described goes; a tract selected afterwards takes the first free colour.
TEST_F(ControllerTest, RemovingATractKeepsTheOthersAndTheirColours) {
    const std::string c0(_palette[0]), c1(_palette[1]), c2(_palette[2]);
    const std::string autauga = "Selected: Autauga, Alabama ",
                      baldwin = "Selected: Baldwin, Alabama ";
    const auto compared = [this] {
        std::vector<std::string> out;
        for (const ComparedTract& tract : detail_.comparison.tracts)
            out.push_back(tract.fips + " " + tract.color);
        return out;
    };
    struct Case {
        const char* name;
        const char* removed;
        Steps steps;
        std::vector<std::string> compared;
    };
    const std::vector<Case> cases = {
        {"the first: the detail block stays on the last clicked",
         "01001000100",
         {"radar: " + autauga + c1 + "," + baldwin + c2, "overlay " + c1 + " " + c2},
         {"01001000200 " + c1, "01003000100 " + c2}},
        {"the middle one",
         "01001000200",
         {"radar: " + autauga + c0 + "," + baldwin + c2, "overlay " + c0 + " " + c2 + " " + c0},
         {"01001000100 " + c0, "01003000100 " + c2}},
        {"the last selected, described: the one selected before it is described",
         "01003000100",
         {"title: Hazard and Mitigations Table \u2014 Autauga, Alabama (Tract 01001000200)",
          "tabs: Community Data",
          // Two tracts of one county left: the radar's legend tells them apart by their codes.
          "radar: Selected: Autauga, Alabama (01001000100) " + c0 +
              ",Selected: Autauga, Alabama (01001000200) " + c1,
          "overlay " + c0 + " " + c1 + " " + c0}, // the first one's twin in its colour
         {"01001000100 " + c0, "01001000200 " + c1}},
        {"a tract not selected: nothing", "48477000100", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_.on_clear_selected_tracts();
        for (const char* fips : {"01001000100", "01001000200", "01003000100"})
            controller_.on_click_fips(fips);
        const std::vector<std::string> before = compared();
        EXPECT_EQ(steps_of([&] { controller_.on_remove_from_selection(c.removed); }), c.steps);
        EXPECT_EQ(compared(), c.compared.empty() ? before : c.compared);
    }

    // After the middle one went, a new tract takes its colour, the first no selected tract has.
    controller_.on_remove_from_selection("01001000200");
    controller_.on_click_fips("48477000100");
    EXPECT_EQ(compared(), (std::vector<std::string>{"01001000100 " + c0, "01003000100 " + c2,
                                                    "48477000100 " + c1}));

    // The last tract gone: the detail block names none, the radar shows the baseline alone.
    controller_.on_clear_selected_tracts();
    controller_.on_click_fips("01003000100");
    EXPECT_EQ(steps_of([&] { controller_.on_remove_from_selection("01003000100"); }),
              (Steps{"title: Hazard and Mitigations Table", "text: cleared", "radar: Baseline",
                     "overlay"}));
    EXPECT_TRUE(detail_.comparison.tracts.empty());
    EXPECT_TRUE(controller_.selection().fips().empty());
}

// Clear Selected Tracts keeps the filters: the new map and the current table (what Export writes)
// are the filtered table, not the whole data set.
TEST_F(ControllerTest, ClearSelectedTractsKeepsTheFilteredTable) {
    filters_.state.state = "Texas";
    controller_.on_state_changed();
    controller_.on_click_fips("48477000100");
    EXPECT_EQ(
        steps_of([&] { controller_.on_clear_selected_tracts(); }),
        (Steps{"title: Hazard and Mitigations Table", "text: cleared", "radar: Baseline", "map"}));
    ASSERT_TRUE(controller_.current_table());
    EXPECT_EQ(controller_.current_table()->row_count(), 1u);
    EXPECT_NE(map_.page_text.find("48477000100"), std::string::npos);
    EXPECT_EQ(map_.page_text.find("01001000100"), std::string::npos);
}

// Reset: the selection goes, the state back to "All" runs its own refresh, the place lists of the
// full table come back, each checked box cleared runs a refresh, and a last refresh follows.
TEST_F(ControllerTest, ResetRunsOneRefreshPerChangedControl) {
    controller_.on_click_fips("01001000100");
    filters_.state.state = "Texas";
    filters_.state.tribal = true;
    filters_.state.hazards[7] = true;
    const Steps steps = steps_of([&] { controller_.on_reset(); });
    const auto count = [&](const std::string& step) {
        return std::count(steps.begin(), steps.end(), step);
    };
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], "state All");
    EXPECT_EQ(count("map"), 4); // the state, two boxes, the last
    EXPECT_EQ(count("radar: Baseline"), 4);
    std::vector<std::string> order;
    for (const std::string& step : steps)
        if (step == "state All" || step.rfind("place lists", 0) == 0 ||
            step.rfind("uncheck", 0) == 0)
            order.push_back(step.substr(0, 11));
    EXPECT_EQ(order, (std::vector<std::string>{"state All", "place lists", "place lists",
                                               "uncheck 0", "uncheck 8"}));
    EXPECT_TRUE(controller_.selection().fips().empty());

    // With nothing changed: one refresh.
    const Steps again = steps_of([&] { controller_.on_reset(); });
    EXPECT_EQ(std::count(again.begin(), again.end(), "map"), 1);
}

// A header filter: the checklist, then the clicked hazard's tab rebuilt under the choice;
// Cancel changes nothing. A click a page sends while the checklist is open waits for it.
TEST_F(ControllerTest, HeaderFiltersAndPageCallsWhileTheChecklistIsOpen) {
    controller_.on_click_fips("01001000100");
    detail_.answer = std::set<std::string>{"Switchgear"};
    EXPECT_EQ(steps_of([&] { controller_.on_hazard_tab_header_clicked("Hurricane", 1); }),
              (Steps{"checklist: Filter Subsystems at Risk: Switchgear,Transformers",
                     "tab rebuilt: Hurricane rows 2 filters Subsystems: Switchgear",
                     "current tab: Hurricane"}));
    EXPECT_EQ(controller_.selected_subsystems(), NormLabelSet{"switchgear"});

    detail_.answer = std::nullopt;
    EXPECT_EQ(steps_of([&] { controller_.on_hazard_tab_header_clicked("Hurricane", 0); }),
              (Steps{"checklist: Filter Systems at Risk: Power Delivery"}));
    EXPECT_EQ(steps_of([&] { controller_.on_hazard_tab_header_clicked("Hurricane", 2); }), Steps{});

    detail_.answer = std::set<std::string>{"Power Delivery"};
    detail_.during = [&] {
        controller_.on_click_fips("01003000100");
        controller_.on_hover_fips("48477000100");
    };
    const Steps steps = steps_of([&] { controller_.on_hazard_tab_header_clicked("Hurricane", 0); });
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], "checklist: Filter Systems at Risk: Power Delivery");
    // The choice emptied the subsystems.
    EXPECT_EQ(steps[1], "tab rebuilt: Hurricane rows 3 filters Systems: Power Delivery");
    EXPECT_EQ(steps[2], "current tab: Hurricane");
    EXPECT_EQ(steps[3],
              "title: Hazard and Mitigations Table \u2014 Baldwin, Alabama (Tract 01003000100)");
    EXPECT_EQ(steps.back().rfind("radar: Selected: Autauga", 0), 0u) << steps.back();
    EXPECT_NE(steps.back().find("Hover: Washington, Texas"), std::string::npos);
}

// A place found by name sets its selectors one after another, each followed by what a user's own
// change of that selector runs: a tract ends selected as the Tract selector selects it.
TEST_F(ControllerTest, AFoundPlaceSetsItsSelectorsInOrder) {
    const Steps steps = steps_of([&] {
        controller_.on_place_found({"Alabama", "Baldwin", "", "01003000100"});
    });
    std::vector<std::string> chosen;
    for (const std::string& step : steps)
        if (step.rfind("state ", 0) == 0 || step.rfind("county ", 0) == 0 ||
            step.rfind("tract ", 0) == 0 || step.rfind("place lists", 0) == 0)
            chosen.push_back(step.substr(0, step.find(':')));
    EXPECT_EQ(chosen, (std::vector<std::string>{"state Alabama", "place lists", "county Baldwin",
                                                "tract 01003000100"}));
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "map"), 3); // state, county, tract
    EXPECT_EQ(controller_.selection().fips(), std::vector<std::string>{"01003000100"});
    // A state already chosen is not chosen again; the map goes there.
    const Steps again = steps_of([&] { controller_.on_place_found({"Alabama", "", "", ""}); });
    EXPECT_EQ(again, Steps{"zoom 3045 3275 -8795 -8625"});
}

// Choosing a place moves the map to its tracts, whatever the check boxes keep, as the last step;
// a selector set back to its sentinel and a check box keep the view.
TEST_F(ControllerTest, PlaceChoicesMoveTheMapToThePlace) {
    const auto zooms = [](const Steps& steps) {
        Steps out;
        for (const std::string& step : steps)
            if (step.rfind("zoom", 0) == 0) out.push_back(step);
        return out;
    };
    filters_.state.hazards[7] = true; // Hurricane: Autauga's second tract fails it
    filters_.state.state = "Alabama";
    Steps steps = steps_of([&] { controller_.on_state_changed(); });
    // The three Alabama tracts, a quarter degree around.
    EXPECT_EQ(steps.back(), "zoom 3045 3275 -8795 -8625");
    EXPECT_EQ(zooms(steps).size(), 1u);

    filters_.state.county = "Autauga";
    steps = steps_of([&] { controller_.on_county_changed(); });
    EXPECT_EQ(steps.back(), "zoom 3215 3275 -8685 -8625");

    filters_.state.zip = "36006";
    steps = steps_of([&] { controller_.on_zip_changed(); });
    EXPECT_EQ(steps.back(), "zoom 3215 3265 -8675 -8625");
    EXPECT_EQ(steps.front(), "count 0"); // the refresh cycle first

    filters_.state.hazards[7] = false;
    EXPECT_TRUE(zooms(steps_of([&] { controller_.on_filter_changed(); })).empty());
    filters_.state.zip = "None";
    EXPECT_TRUE(zooms(steps_of([&] { controller_.on_zip_changed(); })).empty());
    filters_.state.county = "None";
    EXPECT_TRUE(zooms(steps_of([&] { controller_.on_county_changed(); })).empty());
    filters_.state.state = "All";
    EXPECT_TRUE(zooms(steps_of([&] { controller_.on_state_changed(); })).empty());
    EXPECT_TRUE(zooms(steps_of([&] { controller_.on_reset(); })).empty());

    // Find: one move, once every selector is set; to the tract alone when a tract was found, and
    // the tract is shown selected on the last map.
    steps = steps_of([&] { controller_.on_place_found({"Texas", "Washington", "", ""}); });
    EXPECT_EQ(zooms(steps), Steps{"zoom 2995 3045 -9665 -9615"});
    EXPECT_EQ(steps.back(), "zoom 2995 3045 -9665 -9615");
    steps = steps_of([&] {
        controller_.on_place_found({"Alabama", "Autauga", "", "01001000100"});
    });
    EXPECT_EQ(zooms(steps), Steps{"zoom 3225 3275 -8685 -8635"});
    const auto last_map = std::find(steps.rbegin(), steps.rend(), "map");
    const auto overlay = std::find_if(steps.rbegin(), steps.rend(), [](const std::string& step) {
        return step.rfind("overlay", 0) == 0;
    });
    ASSERT_NE(overlay, steps.rend());
    EXPECT_LT(overlay - steps.rbegin(), last_map - steps.rbegin())
        << "the overlay is drawn on the last map";
}

// The County box showed the found county's name before the state changed: the state's change
// emptied it, so the county is set again.
TEST_F(ControllerTest, AFoundCountyIsSetAfterItsStateEmptiedTheCountyBox) {
    filters_.state.county = "Baldwin";
    const Steps steps = steps_of([&] {
        controller_.on_place_found({"Alabama", "Baldwin", "", ""});
    });
    EXPECT_NE(std::find(steps.begin(), steps.end(), "county Baldwin"), steps.end());
    EXPECT_EQ(filters_.state.state, "Alabama");
    EXPECT_EQ(filters_.state.county, "Baldwin");
    ASSERT_TRUE(controller_.current_table());
    EXPECT_EQ(controller_.current_table()->row_count(), 1u);
}

// Zoom to the filtered communities: the extent of the current table's tracts, padded as the box
// zoom pads; nothing when no tract passes.
TEST_F(ControllerTest, ZoomGoesToTheTractsThatPassTheFilters) {
    filters_.state.county = "Autauga";
    controller_.on_county_changed();
    // Latitudes 32.4 to 32.5 and longitudes -86.6 to -86.5: a quarter degree around.
    EXPECT_EQ(steps_of([&] { controller_.on_zoom_to_filtered(); }),
              Steps{"zoom 3215 3275 -8685 -8625"});
    filters_.state.tract = "48477000100"; // not in Autauga: nothing passes
    controller_.on_filter_changed();
    EXPECT_EQ(steps_of([&] { controller_.on_zoom_to_filtered(); }), Steps{});
}

// What a handler throws is logged as one line, by the connection the window makes for a user
// action and by the controller for a page call; the controller goes on, and tells its listeners
// after each event, also one that failed.
TEST_F(ControllerTest, AFailingStepIsLoggedAndTheNextEventRuns) {
    class ThrowingRadar : public RadarView {
      public:
        void show_radar(const RadarTraces&) override { throw std::runtime_error("no radar"); }
    } throwing;
    Steps steps;
    RecordingFilters filters(steps);
    RecordingMap map(steps);
    RecordingDetail detail(steps);
    std::vector<std::string> lines;
    const LogFn log = [&](LogParts parts) {
        std::string line;
        for (const LogPart& part : parts)
            line += (line.empty() ? "" : " ") + part.text;
        lines.push_back(line);
    };
    ExplorerController controller(data_, {filters, map, throwing, detail}, log);
    int told = 0;
    QObject::connect(&controller, &ExplorerController::changed, [&told] { ++told; });
    QObject control; // a control whose change the window wires to the controller
    guarded_connect(&control, &QObject::objectNameChanged, &controller, "filter change", log,
                    [&] { controller.on_filter_changed(); });
    control.setObjectName("changed");
    controller.on_click_fips("01001000100");
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "filter change failed: no radar",
                         "TAB hazard: Hurricane -> Hurricane grouped keys: ['Switchgear', "
                         "'Transformers']",
                         "click failed: no radar"}));
    EXPECT_EQ(controller.selection().fips(), std::vector<std::string>{"01001000100"});
}

// Other data starts over: the selectors get its lists, the selection and the header filters are
// emptied, the map is loaded afresh at the new extent, and a call the old page left waiting is
// dropped, since it names the old data's tracts.
TEST_F(ControllerTest, OtherDataStartsOverAndDropsTheOldPagesCalls) {
    controller_.on_click_fips("01001000100");
    controller_.run_dialog([&] {
        controller_.on_click_fips("01003000100");
        return 0;
    });
    AppData texas;
    texas.geo_data = fixture_table({{"TRACTFIPS", {text("48201000100")}},
                                    {"STATE", {text("Texas")}},
                                    {"COUNTY", {text("Harris")}},
                                    {"ZCTA5CE20", {Value::list({text("77002")})}},
                                    {"_lat", {num(29.7)}},
                                    {"_lon", {num(-95.4)}}});
    EXPECT_EQ(
        steps_of([&] { controller_.replace_data(texas); }),
        (Steps{"start lists", "count 1", "zips: None,77002", "tracts: None,48201000100", "map",
               "title: Hazard and Mitigations Table", "text: empty", "radar: Baseline"}));
    EXPECT_TRUE(map_.in_place_script.empty()) << "the new data's map taken in place";
    EXPECT_TRUE(controller_.selection().fips().empty());
    ASSERT_TRUE(controller_.current_table());
    EXPECT_EQ(controller_.current_table()->row(0).text("TRACTFIPS"), "48201000100");
    controller_.on_filter_changed();
    EXPECT_FALSE(map_.in_place_script.empty()) << "a later refresh loads the map again";
}

// Page calls held while a dialog runs keep their order, and run before any call that arrives
// once the last dialog has returned; a dialog inside a dialog holds them until both return.
TEST(DialogGateTest, HeldCallsRunFirstAndInOrderOnceTheLastDialogReturns) {
    DialogGate gate;
    std::vector<std::string> ran;
    const auto call = [&](const std::string& name) {
        gate.run_or_hold([&ran, name] { ran.push_back(name); });
    };
    gate.run_dialog([&] {
        call("held 1");
        gate.run_dialog([&] {
            call("held 2");
            return 0;
        });
        call("held 3");
        return 0;
    });
    EXPECT_TRUE(ran.empty()); // they wait for the main loop
    call("after the dialog");
    EXPECT_TRUE(ran.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"held 1", "held 2", "held 3", "after the dialog"}));
    call("now");
    EXPECT_EQ(ran.back(), "now");
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
