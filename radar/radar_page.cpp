#include "radar/radar_page.h"

#include <cmath>
#include <map>

#include "community/number_text.h"
#include "community/reference_tables.h"
#include "community/text.h"
#include "web/json_writer.h"
#include "web/plotly_page.h"
#include "web/web_resources.h"

namespace velmora {

namespace {

// Whether a small-letter ASCII prefix stands at a place of a text, in any letter case (as the
// HTML tokenizer matches tag names).
bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
    return ascii_lower(text.substr(at, prefix.size())) == prefix;
}

// A text as a single-quoted JavaScript string literal: backslash, quote and line ends escaped,
// and "</script" and "<!--" broken up so that the literal cannot end its script element.
std::string js_single_quoted(std::string_view text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '<':
            out += c;
            if (starts_with_ignoring_case(text, i, "</script")) out += '\\';
            if (starts_with_ignoring_case(text, i, "<!--")) out += '\\';
            break;
        default:
            out += c;
        }
    }
    out += "'";
    return out;
}

void write_theta(JsonWriter& w) {
    w.key("theta");
    w.start_array();
    for (std::string_view label : NRI_names)
        w.string(label);
    w.end_array();
}

void write_r(JsonWriter& w, const RadarValues& r) {
    w.key("r");
    w.start_array();
    for (double value : r)
        w.number(value);
    w.end_array();
}

void write_baseline(JsonWriter& w) {
    w.start_object();
    w.member("type", "scatterpolar");
    RadarValues ones;
    ones.fill(kBaselineRadius);
    write_r(w, ones);
    write_theta(w);
    w.member("fill", "toself");
    w.member("name", "Baseline");
    w.member("opacity", kBaselineOpacity);
    w.member("showlegend", false);
    w.end_object();
}

// A text of more than `characters` code points cut to one less, with "…" after it.
std::string shortened(std::string_view text, std::size_t characters) {
    std::size_t count = 0, cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue; // within a character
        if (count == characters - 1) cut = i;
        ++count;
    }
    if (count <= characters) return std::string(text);
    return std::string(text.substr(0, cut)) + "\u2026";
}

void write_tract(JsonWriter& w, const RadarTrace& trace, double opacity) {
    w.start_object();
    w.member("type", "scatterpolar");
    write_r(w, trace.r);
    write_theta(w);
    w.member("fill", "toself");
    w.member("name", trace.name);
    // Near a point the hover reads its axis and value; elsewhere inside the shape, the name.
    w.member("hoveron", "points+fills");
    w.key("text");
    w.start_array();
    for (std::size_t axis = 0; axis < trace.r.size(); ++axis)
        w.string(radar_hover_value(trace, axis));
    w.end_array();
    // The hover names the tract whole where the legend shortens it.
    w.member("meta", trace.hover_name.empty() ? trace.name : trace.hover_name);
    w.member("hovertemplate", "%{text}<extra>%{meta}</extra>");
    w.key("hoverlabel");
    w.start_object();
    w.member("namelength", -1);
    w.end_object();
    w.member("showlegend", true);
    w.key("line");
    w.start_object();
    w.member("color", trace.color);
    w.end_object();
    w.member("fillcolor", trace.color);
    w.member("opacity", opacity);
    w.end_object();
}

ScriptJson radar_layout() {
    JsonWriter w;
    w.start_object();
    w.key("margin");
    w.start_object();
    for (const char* side : {"l", "r", "t", "b"})
        w.member(side, 20);
    w.end_object();
    w.key("polar");
    w.start_object();
    w.key("radialaxis");
    w.start_object();
    w.key("range");
    w.start_array();
    w.integer(0);
    w.number(kRadarRadialMax);
    w.end_array();
    w.end_object();
    w.end_object();
    w.member("showlegend", true);
    // Below the polar area, in rows as wide as the chart, which shrinks to make room: ten
    // tracts' names inside it would cover a third of the chart, and beside it they would leave
    // no room for the axis labels. The page script keeps it clear of the lowest axis label and
    // its last row clear of the Clear button.
    w.key("legend");
    w.start_object();
    w.member("orientation", "h");
    w.member("x", 0);
    w.member("y", -0.06);
    w.member("xanchor", "left");
    w.member("yanchor", "top");
    w.key("font");
    w.start_object();
    w.member("size", 11);
    w.end_object();
    w.member("bgcolor", "rgba(255,255,255,0.6)");
    w.member("bordercolor", "rgba(0,0,0,0.2)");
    w.member("borderwidth", 1);
    w.end_object();
    w.end_object();
    return w.finish();
}

ScriptJson radar_config() {
    JsonWriter w;
    w.start_object();
    w.member("displaylogo", false);
    w.member("displayModeBar", true);
    w.member("scrollZoom", true);
    // A polar chart's zoom button changes nothing one can see, and a lasso has nothing to pick.
    w.key("modeBarButtonsToRemove");
    w.start_array();
    w.string("lasso2d");
    w.string("zoom2d");
    w.end_array();
    // The camera button's file name, without the ".png" plotly.js adds.
    w.key("toImageButtonOptions");
    w.start_object();
    w.member("filename", "velmora-radar");
    w.end_object();
    // The chart follows the size of its view.
    w.member("responsive", true);
    w.end_object();
    return w.finish();
}

} // namespace

std::string radar_page_markup(std::string_view sources_html) {
    return "<style>\n" + radar_page_style() +
           "</style>\n"
           "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>\n"
           "<script type=\"text/javascript\">\n"
           "var VERSION_HTML = " +
           js_single_quoted(version_html(sources_html)) + ";\n" + radar_page_script() +
           "</script>\n";
}

const std::string& radar_page_markup() {
    static const std::string markup = radar_page_markup(DB_SOURCES_HTML);
    return markup;
}

std::string version_html(std::string_view sources_html) {
    std::string html = "<b>Version of tool:</b> ";
    html += TOOL_VERSION;
    html += "<br><b>Tool updated:</b> ";
    html += TOOL_UPDATE_DATE;
    html += "<br><b>Version of report:</b> ";
    html += Report_version;
    html += "<br><br><b>Database information:</b><br>";
    html += sources_html;
    return html;
}

namespace {

// One entry of the source block: a line and the grey note under it, both already HTML.
void add_source_entry(std::string& html, const std::string& line, const std::string& note) {
    html += "    <div style=\"margin-bottom: 8px;\">\n        " + line + "<br>\n";
    html += "        <span style=\"color:#888; font-size: 11px;\">(" + note + ")</span>\n";
    html += "    </div>\n";
}

std::string source_line(const DataSource& source) {
    std::string line = html_escaped(source.name);
    if (!source.version.empty()) line += " " + html_escaped(source.version);
    if (!source.data_year.empty()) line += ", data year " + html_escaped(source.data_year);
    return line;
}

std::string source_note(const DataSource& source) {
    std::string note = html_escaped(source.file_name);
    note += (note.empty() ? "" : ", ") + std::to_string(source.size_bytes) + " bytes";
    if (!source.sha256.empty()) note += ", SHA-256 " + html_escaped(source.sha256);
    return note;
}

} // namespace

std::string data_sources_html(const std::optional<Provenance>& provenance) {
    if (!provenance) return std::string(DB_SOURCES_HTML);
    std::string html = "<div style=\"font-family: Arial, sans-serif; line-height: 1.25;\">\n";
    const std::string made_by = "made by " + html_escaped(provenance->made_by);
    if (provenance->sample)
        add_source_entry(html, "<b>" + std::string(kSampleDataNote) + "</b>", made_by);
    for (const DataSource& source : provenance->sources)
        add_source_entry(html, source_line(source), source_note(source));
    for (const auto& [rule, choice] : provenance->rules)
        add_source_entry(html, html_escaped(rule), html_escaped(choice));
    if (!provenance->sample) {
        const std::string twins = provenance->twin_definition.empty()
                                      ? "twins as the file gives them"
                                      : "twins: " + html_escaped(provenance->twin_definition);
        add_source_entry(html, "Data file " + made_by, twins);
    }
    return html + "</div>";
}

namespace {

// Missing and negative scores sit at the centre; JSON has no infinities either.
bool is_score(double value) {
    return std::isfinite(value) && value >= 0;
}

} // namespace

RadarValues radar_values_from_row(const TractRow& row) {
    RadarValues values{};
    for (std::size_t i = 0; i < RADAR_COLUMNS.size(); ++i) {
        const double value = row.number(RADAR_COLUMNS[i]);
        values[i] = is_score(value) ? value : 0.0;
    }
    return values;
}

std::string radar_hover_value(const RadarTrace& trace, std::size_t axis) {
    return std::string(NRI_names[axis]) + ": " +
           (trace.unscored[axis] ? "\u2014" : display_text(trace.r[axis], 1));
}

RadarTrace radar_trace_for_row(std::string_view prefix, const TractRow& row, std::string color) {
    RadarTrace trace;
    const std::string county = row.text("COUNTY"), state = row.text("STATE");
    const auto name = [prefix](std::string_view county, std::string_view state) {
        return std::string(prefix) + ": " + chart_text(county) + ", " + chart_text(state);
    };
    trace.name =
        name(shortened(county, kLegendPlaceCharacters), shortened(state, kLegendPlaceCharacters));
    if (const std::string whole = name(county, state); whole != trace.name)
        trace.hover_name = whole;
    trace.r = radar_values_from_row(row);
    for (std::size_t i = 0; i < RADAR_COLUMNS.size(); ++i)
        trace.unscored[i] = !is_score(row.number(RADAR_COLUMNS[i]));
    trace.color = std::move(color);
    return trace;
}

namespace {

// Adds each tract's code to the names that two or more selected traces share.
void add_codes_to_repeated_names(std::vector<RadarTrace>& traces,
                                 const std::vector<std::string>& codes) {
    std::map<std::string, int> uses;
    for (const RadarTrace& trace : traces)
        ++uses[trace.name];
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (uses[traces[i].name] < 2) continue;
        const std::string code = " (" + chart_text(codes[i]) + ")";
        if (!traces[i].hover_name.empty()) traces[i].hover_name += code;
        traces[i].name += code;
    }
}

} // namespace

RadarTraces
radar_traces(const std::vector<std::string>& selected_fips,
             const std::function<std::optional<TractRow>(const std::string& fips)>& row_for_fips,
             const std::function<std::string(const std::string& fips)>& color_for_fips,
             const std::optional<TractRow>& hover_row, bool draw_baseline_when_empty) {
    RadarTraces traces;
    traces.baseline = selected_fips.empty() && !hover_row && draw_baseline_when_empty;
    std::vector<std::string> codes;
    for (const std::string& fips : selected_fips) {
        const std::optional<TractRow> row = row_for_fips(fips);
        if (!row) continue;
        traces.selected.push_back(radar_trace_for_row("Selected", *row, color_for_fips(fips)));
        codes.push_back(fips);
    }
    add_codes_to_repeated_names(traces.selected, codes);
    if (hover_row)
        traces.hover =
            radar_trace_for_row("Hover", *hover_row, color_for_fips(hover_row->text("TRACTFIPS")));
    return traces;
}

PlotlyFigure radar_figure(const RadarTraces& traces) {
    JsonWriter data;
    data.start_array();
    if (traces.baseline) write_baseline(data);
    for (const RadarTrace& trace : traces.selected)
        write_tract(data, trace, kSelectedOpacity);
    if (traces.hover) write_tract(data, *traces.hover, 0.3);
    data.end_array();

    static const ScriptJson layout = radar_layout();
    static const ScriptJson config = radar_config();
    return {data.finish(), layout, config};
}

PageText radar_page_text(const PlotlyFigure& figure, std::string_view markup) {
    return plotly_page_text(figure, {{}, markup});
}

std::string build_radar_html(const RadarTraces& traces) {
    return radar_page_text(radar_figure(traces)).joined();
}

std::string radar_update_script(const PlotlyFigure& figure) {
    return plotly_react_script(figure);
}

} // namespace velmora
