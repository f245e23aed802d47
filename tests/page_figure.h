#pragma once

// Reads the figure back out of a written page: the data, layout and config of its newPlot call.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "community/json_reader.h"
#include "community/value.h"

namespace velmora::testing {

struct PageFigure {
    Value data, layout, config;
    Value extra; // the map page's fourth argument; missing on other pages
};

inline std::string_view newplot_arguments(std::string_view html) {
    std::size_t start = std::string_view::npos;
    std::string_view kCall;
    // plotly.js's own call, or the map page's draw function that stands in for it.
    for (std::string_view call : {"Plotly.newPlot(document.getElementById(\"plotly-graph\"), ",
                                  "velmoraMap.draw(document.getElementById(\"plotly-graph\"), "})
        if ((start = html.find(call)) != std::string_view::npos) {
            kCall = call;
            break;
        }
    if (start == std::string_view::npos) return {};
    const std::size_t from = start + kCall.size();
    const std::size_t end = html.find(");\n</script>", from);
    return end == std::string_view::npos ? std::string_view() : html.substr(from, end - from);
}

inline PageFigure figure_of(std::string_view html) {
    const std::string_view arguments = newplot_arguments(html);
    EXPECT_FALSE(arguments.empty()) << "no newPlot call in the page";
    const JsonResult parsed = read_json("[" + std::string(arguments) + "]");
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    const std::size_t count = parsed.ok() ? parsed.value.items().size() : 0;
    if (count != 3 && count != 4) return {};
    const auto& items = parsed.value.items();
    return {items[0], items[1], items[2], count == 4 ? items[3] : Value::missing()};
}

// The value at a dotted path of object keys ("marker.line.width"); missing when absent.
inline Value at(const Value& v, std::string_view path) {
    const Value* current = &v;
    while (!path.empty()) {
        const std::size_t dot = path.find('.');
        const std::string_view key = path.substr(0, dot);
        current = current->find(key);
        if (!current) return Value::missing();
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return *current;
}

inline std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace velmora::testing
