#pragma once

// Views that record what the controller asks of the filter controls, the map, the radar chart
// and the detail block, each request as one step of a shared list, so that the sequence tests
// and the page-call fuzz target drive the controller without a window.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "community/reference_tables.h"
#include "detail/community_data_tab.h"
#include "detail/detail_view.h"
#include "filter/filter_view.h"
#include "map/map_view.h"
#include "radar/radar_view.h"

namespace velmora::testing {

using Steps = std::vector<std::string>;

inline std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : ",") + item;
    return out;
}

// The filter controls: their state as the controller left it, and each request as a step.
class RecordingFilters : public FilterView {
  public:
    explicit RecordingFilters(Steps& steps) : steps_(steps) {}
    FilterState state;

    FilterState filter_state() const override { return state; }
    void show_start(const PlaceLists&) override {
        steps_.push_back("start lists");
        state = FilterState{};
    }
    void show_places_of_state(const std::vector<std::string>& counties,
                              const std::vector<std::string>& zips,
                              const std::vector<std::string>& tracts) override {
        steps_.push_back("place lists: " + joined(counties) + " / " + joined(zips) + " / " +
                         joined(tracts));
        state.county = state.zip = state.tract = std::string(kNoChoice);
    }
    void show_zips(const std::vector<std::string>& zips) override {
        steps_.push_back("zips: " + joined(zips));
        keep(state.zip, zips);
    }
    void show_tracts(const std::vector<std::string>& tracts) override {
        steps_.push_back("tracts: " + joined(tracts));
        keep(state.tract, tracts);
    }
    void show_count(std::size_t rows) override {
        steps_.push_back("count " + std::to_string(rows));
    }
    void choose(PlaceField field, const std::string& text) override {
        const char* names[] = {"state", "county", "zip", "tract"};
        steps_.push_back(std::string(names[int(field)]) + " " + text);
        std::string* current[] = {&state.state, &state.county, &state.zip, &state.tract};
        *current[int(field)] = text;
    }
    void uncheck(std::size_t box) override {
        steps_.push_back("uncheck " + std::to_string(box));
        check_box(state, box) = false;
    }

  private:
    static void keep(std::string& current, const std::vector<std::string>& items) {
        if (std::find(items.begin(), items.end(), current) == items.end())
            current = std::string(kNoChoice);
    }
    Steps& steps_;
};

// The map: each page as a step, and the last page's text; each overlay as a step with the
// palette colours its script draws, in the script's order.
class RecordingMap : public MapView {
  public:
    explicit RecordingMap(Steps& steps) : steps_(steps) {}
    std::string page_text;
    std::string in_place_script; // of the latest page; empty when it is loaded afresh
    // Off, each page is recorded as "map" unread: the fuzz target, which looks at no step,
    // would otherwise spend nearly all its time joining and searching multi-megabyte pages.
    bool reads_pages = true;

    void show_map(const PageText& page, const std::string& script, std::size_t) override {
        if (!reads_pages) {
            steps_.push_back("map");
            return;
        }
        in_place_script = script;
        page_text = page.joined();
        steps_.push_back(page_text.find("\"Selected overlay\"") == std::string::npos ? "map empty"
                                                                                     : "map");
    }
    void draw_overlay(const std::string& script) override {
        std::string step = "overlay";
        for (std::size_t at = script.find('#'); at != std::string::npos;
             at = script.find('#', at + 1)) {
            const std::string colour = script.substr(at, 7);
            if (std::find(_palette.begin(), _palette.end(), colour) != _palette.end())
                step += " " + colour;
        }
        steps_.push_back(step);
    }
    void zoom_to(const MapRanges& r) override {
        steps_.push_back("zoom " + std::to_string(int(r.lat_min * 100)) + " " +
                         std::to_string(int(r.lat_max * 100)) + " " +
                         std::to_string(int(r.lon_min * 100)) + " " +
                         std::to_string(int(r.lon_max * 100)));
    }

  private:
    Steps& steps_;
};

class RecordingRadar : public RadarView {
  public:
    explicit RecordingRadar(Steps& steps) : steps_(steps) {}
    void show_radar(const RadarTraces& traces) override {
        std::vector<std::string> names;
        if (traces.baseline) names.push_back("Baseline");
        for (const RadarTrace& trace : traces.selected)
            names.push_back(trace.name + " " + trace.color);
        if (traces.hover) names.push_back(traces.hover->name);
        steps_.push_back("radar: " + joined(names));
    }

  private:
    Steps& steps_;
};

class RecordingDetail : public DetailView {
  public:
    explicit RecordingDetail(Steps& steps) : steps_(steps) {}
    // What the next checklist answers; when set, `during` runs while it is "open".
    std::optional<std::set<std::string>> answer;
    std::function<void()> during;

    void show_title(const std::string& title) override { steps_.push_back("title: " + title); }
    void show_text(const std::string& html) override {
        steps_.push_back(html == EMPTY_COMMUNITY_DATA_HTML     ? "text: empty"
                         : html == CLEARED_COMMUNITY_DATA_HTML ? "text: cleared"
                                                               : "text: other");
    }
    void show_tract(const std::string& html, const std::vector<HazardTab>& hazards) override {
        std::vector<std::string> titles = {"Community Data"};
        for (const HazardTab& hazard : hazards)
            titles.push_back(hazard.label);
        steps_.push_back("tabs: " + joined(titles));
        community_html = html;
    }
    void replace_hazard_tabs(const std::vector<HazardTab>& hazards,
                             const std::string& current_label) override {
        for (const HazardTab& hazard : hazards)
            steps_.push_back("tab rebuilt: " + hazard.label + " rows " +
                             std::to_string(hazard.layout.row_count) + " filters " +
                             header_filters_text(hazard.filters));
        steps_.push_back("current tab: " + current_label);
    }
    // Kept apart from the steps: every event that may change the selection shows it.
    void show_comparison(const ComparisonTable& table) override { comparison = table; }
    std::optional<std::set<std::string>> ask_checklist(const std::string& title,
                                                       const std::vector<std::string>& items,
                                                       const NormLabelSet&) override {
        steps_.push_back("checklist: " + title + ": " + joined(items));
        if (during) during();
        return answer;
    }
    std::string community_html;
    ComparisonTable comparison;

  private:
    Steps& steps_;
};

// One of each view, recording into one list of steps.
struct RecordingViews {
    Steps steps;
    RecordingFilters filters{steps};
    RecordingMap map{steps};
    RecordingRadar radar{steps};
    RecordingDetail detail{steps};
};

} // namespace velmora::testing
