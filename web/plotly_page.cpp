/*
 * Builds the HTML page that draws a plotly.js figure, and the script that replaces the figure of
 * such a page once it is live. PlotlyPageWriter::finish lays the page out as PageText pieces:
 * constant markup, the optional before_bundle script, the bundle, the graph element, then one
 * owned piece holding data, layout, config and an optional extra as arguments of the draw
 * function, then body_end and the closing tags. plotly_react_script hands the same three JSON
 * texts to Plotly.react and answers kPageDrawn only when it succeeds. The white template is built
 * once and shared.
 */
#include "web/plotly_page.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "community/reference_tables.h"
#include "community/text.h"
#include "web/web_resources.h"

namespace velmora {

namespace {

constexpr std::string_view kPageStart =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<style>html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; "
    "}</style>\n"
    "</head>\n"
    "<body>\n";
constexpr std::string_view kGraphElement =
    "<div id=\"plotly-graph\" class=\"plotly-graph-div\" style=\"width: 100%; height: "
    "100%;\"></div>\n";
constexpr std::string_view kPageEnd = "</body>\n</html>\n";

void write_colorscale(JsonWriter& w, std::string_view name,
                      std::initializer_list<std::string_view> colours) {
    w.key(name);
    w.start_array();
    // Stops are spread evenly from 0 to 1: ten colours give steps 9, so they sit at 0, 1/9, 2/9 …
    // 1; the int counter is divided by a double, so no stop is truncated to 0.
    const double steps = double(colours.size() - 1);
    int i = 0;
    for (std::string_view colour : colours) {
        w.start_array();
        w.number(i++ / steps);
        w.string(colour);
        w.end_array();
    }
    w.end_array();
}

// Grid and line colours of a cartesian axis in the light template.
void write_light_axis(JsonWriter& w, std::string_view name) {
    w.key(name);
    w.start_object();
    w.member("automargin", true);
    w.member("gridcolor", "#EBF0F8");
    w.member("linecolor", "#EBF0F8");
    w.member("ticks", "");
    w.member("zerolinecolor", "#EBF0F8");
    w.member("zerolinewidth", 2);
    w.key("title");
    w.start_object();
    w.member("standoff", 15);
    w.end_object();
    w.end_object();
}

void write_polar_axis(JsonWriter& w, std::string_view name) {
    w.key(name);
    w.start_object();
    w.member("gridcolor", "#EBF0F8");
    w.member("linecolor", "#EBF0F8");
    w.member("ticks", "");
    w.end_object();
}

// Trace defaults: colour bars without outline or ticks for the trace types the pages use.
void write_colorbar_defaults(JsonWriter& w, std::string_view type, bool under_marker) {
    w.key(type);
    w.start_array();
    w.start_object();
    w.member("type", type);
    if (under_marker) {
        w.key("marker");
        w.start_object();
    }
    w.key("colorbar");
    w.start_object();
    w.member("outlinewidth", 0);
    w.member("ticks", "");
    w.end_object();
    if (under_marker) w.end_object();
    w.end_object();
    w.end_array();
}

ScriptJson make_plotly_white() {
    JsonWriter w;
    w.start_object();

    w.key("data");
    w.start_object();
    write_colorbar_defaults(w, "scattergeo", true);
    write_colorbar_defaults(w, "choropleth", false);
    write_colorbar_defaults(w, "scatterpolar", true);
    w.end_object();

    w.key("layout");
    w.start_object();
    w.key("colorway");
    w.start_array();
    for (std::string_view colour : _palette)
        w.string(colour);
    w.end_array();
    w.key("colorscale");
    w.start_object();
    write_colorscale(w, "sequential",
                     {"#0d0887", "#46039f", "#7201a8", "#9c179e", "#bd3786", "#d8576b", "#ed7953",
                      "#fb9f3a", "#fdca26", "#f0f921"});
    write_colorscale(w, "diverging",
                     {"#8e0152", "#c51b7d", "#de77ae", "#f1b6da", "#fde0ef", "#f7f7f7", "#e6f5d0",
                      "#b8e186", "#7fbc41", "#4d9221", "#276419"});
    w.end_object();
    w.key("font");
    w.start_object();
    w.member("color", "#2a3f5f");
    w.end_object();
    w.key("hoverlabel");
    w.start_object();
    w.member("align", "left");
    w.end_object();
    w.member("hovermode", "closest");
    w.member("paper_bgcolor", "white");
    w.member("plot_bgcolor", "white");
    w.key("geo");
    w.start_object();
    w.member("bgcolor", "white");
    w.member("landcolor", "white");
    w.member("lakecolor", "white");
    w.member("subunitcolor", "#C8D4E3");
    w.member("showland", true);
    w.member("showlakes", true);
    w.end_object();
    w.key("polar");
    w.start_object();
    w.member("bgcolor", "white");
    write_polar_axis(w, "angularaxis");
    write_polar_axis(w, "radialaxis");
    w.end_object();
    w.key("title");
    w.start_object();
    w.member("x", 0.05);
    w.end_object();
    write_light_axis(w, "xaxis");
    write_light_axis(w, "yaxis");
    w.end_object();

    w.end_object();
    return w.finish();
}

} // namespace

void append_chart_text(std::string& out, std::string_view text) {
    // Most texts are plain ASCII without markup characters; the map writes tens of thousands.
    const auto plain = [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '&' && c != '<' && c != '>';
    };
    // Fast path: a text that is all ASCII and holds none of & < > is appended as is, with no bidi
    // isolation and no second scan.
    if (std::all_of(text.begin(), text.end(), plain)) {
        out += text;
        return;
    }
    // Otherwise the text is appended isolated first, then only the tail from its first &, < or >
    // on is escaped, since everything before that point holds none of them; for "a<b" the part up
    // to "a" stays and "<b" with what follows is rewritten escaped.
    const std::size_t start = out.size();
    append_bidi_isolated(out, text);
    const std::size_t markup = out.find_first_of("&<>", start);
    if (markup == std::string::npos) return;
    // The tail is copied out before the resize because it cannot be escaped from the same string
    // it is appended to.
    const std::string rest = out.substr(markup);
    out.resize(markup);
    append_html_escaped(out, rest, HtmlQuotes::Kept);
}

std::string chart_text(std::string_view text) {
    std::string out;
    append_chart_text(out, text);
    return out;
}

const ScriptJson& plotly_white_template() {
    // Built on the first call and kept for the process; C++ runs this initialisation once even
    // across threads.
    static const ScriptJson template_json = make_plotly_white();
    return template_json;
}

namespace {

constexpr std::string_view kScriptOpen = "<script type=\"text/javascript\">\n";
constexpr std::string_view kScriptClose = "\n</script>\n";

// These join into draw_function(document.getElementById("plotly-graph"), data, layout, config[,
// extra]); with kLayoutOpen as the separator before each argument after the data.
constexpr std::string_view kGraphArgument = "(document.getElementById(\"plotly-graph\"), ";
constexpr std::string_view kLayoutOpen = ", ";
constexpr std::string_view kNewPlotClose = ");";

} // namespace

PlotlyPageWriter::PlotlyPageWriter(const PageAdditions& additions, std::size_t data_bytes)
    : additions_(additions) {
    data_.reserve(data_bytes);
}

PageText PlotlyPageWriter::finish(const ScriptJson& layout, const ScriptJson& config,
                                  std::string_view extra) {
    // Only the figure piece is owned by the page; every other piece refers to a constant, so the
    // additions must outlive it.
    PageText page;
    page.add_constant(kPageStart);
    // before_bundle runs before the bundle, so it can set globals plotly.js reads, such as
    // window.PlotlyGeoAssets; no script block is written when it is empty.
    if (!additions_.before_bundle.empty()) {
        page.add_constant(kScriptOpen);
        page.add_constant(additions_.before_bundle);
        page.add_constant(kScriptClose);
    }
    page.add_constant(kScriptOpen);
    page.add_constant(plotly_bundle());
    page.add_constant(kScriptClose);
    page.add_constant(kGraphElement);
    page.add_constant(kScriptOpen);
    page.add_constant(additions_.draw_function);
    page.add_constant(kGraphArgument);
    // The traces' JSON is moved out of the writer and grows into the whole argument list; the 12
    // extra bytes cover the at most three ", " separators (6 bytes).
    std::string figure = data_.take_text();
    figure.reserve(figure.size() + layout.text().size() + config.text().size() + extra.size() + 12);
    figure += kLayoutOpen;
    figure += layout.text();
    figure += kLayoutOpen;
    figure += config.text();
    if (!extra.empty()) {
        figure += kLayoutOpen;
        figure += extra;
    }
    page.add(std::move(figure));
    page.add_constant(kNewPlotClose);
    page.add_constant(kScriptClose);
    page.add_constant(additions_.body_end);
    page.add_constant(kPageEnd);
    return page;
}

std::string plotly_react_script(const PlotlyFigure& figure) {
    // Wrapped in a function that runs at once, so the script's value is what it returns.
    std::string script =
        "(function() {\n"
        "    var el = document.getElementById(\"plotly-graph\");\n"
        "    if (!el || !window.Plotly || !el._fullLayout) { return 'not ready'; }\n"
        "    try {\n"
        "        Plotly.react(el, ";
    // The guard above answers 'not ready' while the page lacks the element, Plotly or a drawn
    // layout (_fullLayout).
    script += figure.data.text();
    script += ", ";
    script += figure.layout.text();
    script += ", ";
    script += figure.config.text();
    // An exception from Plotly.react becomes a 'failed: ' answer, so only a react that returned
    // reaches kPageDrawn.
    script += ");\n"
              "    } catch (err) {\n"
              "        return 'failed: ' + err;\n"
              "    }\n"
              "    return '";
    script += kPageDrawn;
    script += "';\n"
              "})();\n";
    return script;
}

PageText plotly_page_text(const PlotlyFigure& figure, const PageAdditions& additions) {
    // The data's own size is the buffer guess, since the traces are written unchanged.
    PlotlyPageWriter writer(additions, figure.data.text().size());
    writer.data().raw(figure.data);
    return writer.finish(figure.layout, figure.config);
}

std::string write_plotly_page(const PlotlyFigure& figure, const PageAdditions& additions) {
    return plotly_page_text(figure, additions).joined();
}

} // namespace velmora
