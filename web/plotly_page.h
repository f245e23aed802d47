#pragma once

#include <string>
#include <string_view>

#include "web/json_writer.h"
#include "web/page_text.h"

namespace velmora {

// A plotly.js figure ready for a page: its traces, layout and config as script-safe JSON.
struct PlotlyFigure {
    ScriptJson data;   // array of traces
    ScriptJson layout; // object
    ScriptJson config; // object
};

// What a page carries besides the figure. Both are the program's own constant texts, never
// data: a page refers to them without copying.
struct PageAdditions {
    // Script text (without the script tags) run before plotly.js starts.
    std::string_view before_bundle;
    // Markup inserted immediately before the page's closing body tag.
    std::string_view body_end;
    // The function the page calls with the figure; one of `before_bundle` may stand in for
    // plotly.js's own.
    std::string_view draw_function = "Plotly.newPlot";
};

// The complete HTML page (UTF-8) that draws the figure: the whole plotly.js bundle inline, one
// element of class "plotly-graph-div" filling the page, and Plotly.newPlot(element, data,
// layout, config) (or the additions' draw function). The page has exactly one "</body>";
// `body_end` stands right before it.
std::string write_plotly_page(const PlotlyFigure& figure, const PageAdditions& additions = {});
// The same page as pieces (see PlotlyPageWriter).
PageText plotly_page_text(const PlotlyFigure& figure, const PageAdditions& additions = {});

// The same page as pieces: the bundle and the additions are referred to, and the traces are
// written in place, so neither is ever copied.
class PlotlyPageWriter {
  public:
    // `data_bytes` is a guess of the size of the traces' JSON.
    PlotlyPageWriter(const PageAdditions& additions, std::size_t data_bytes);
    // Write exactly one JSON array of traces here.
    JsonWriter& data() { return data_; }
    // `extra`, when not empty, is a fourth argument of the draw function.
    PageText finish(const ScriptJson& layout, const ScriptJson& config,
                    std::string_view extra = {});

  private:
    PageAdditions additions_;
    JsonWriter data_;
};

// Appends a data text for a chart so that plotly.js draws it as written. plotly.js reads the
// texts it draws (hover labels, legend entries) as markup of its own: tags such as <b>, <span
// style=...>, <a href=...> and <br>, and the entities &lt; &gt; &amp; and numeric ones. So "&",
// "<" and ">" go in as entities, which it turns back into the characters; the text is isolated
// for bidirectional text as well (append_bidi_isolated), so it cannot reorder the rest of its line.
void append_chart_text(std::string& out, std::string_view text);
std::string chart_text(std::string_view text);

// What a script run on a live page answers when it drew what it was given. Any other answer
// (or none) means the page did not take it.
inline constexpr std::string_view kPageDrawn = "drawn";

// A script for a live page written by write_plotly_page: it replaces the page's figure by this
// one in place (Plotly.react), so the page then draws what a fresh load of the page written with
// this figure draws. Answers kPageDrawn, or another text when the page has no drawn chart yet or
// the update failed.
std::string plotly_react_script(const PlotlyFigure& figure);

// The layout template "plotly_white": white backgrounds, a light grid and the palette as the
// colour sequence.
const ScriptJson& plotly_white_template();

} // namespace velmora
