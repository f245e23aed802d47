#include "web/web_resources.h"

#include <stdexcept>

#include <QFile>
#include <QString>

#include "web/json_writer.h"

// Resources of a static library must be registered by name from the global namespace.
static void register_web_resources() {
    Q_INIT_RESOURCE(velmora_web);
}

namespace velmora {

namespace {

std::string read_resource(const char* name) {
    static const bool registered = (register_web_resources(), true);
    (void)registered;
    QFile file(QString(":/velmora/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error(std::string("resource missing from the build: ") + name);
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

const std::string& plotly_bundle() {
    static const std::string bundle = read_resource("plotly.min.js");
    return bundle;
}

const std::string& geo_assets_script() {
    // plotly.js names its topojson "{scope}_{resolution}m" and looks it up in
    // PlotlyGeoAssets.topojson before it fetches anything; it keeps an object set before it runs.
    static const std::string script =
        "window.PlotlyGeoAssets = {topojson: {\"world_110m\": " +
        script_json_from_text(read_resource("world_110m.json")).text() +
        ", \"usa_110m\": " + script_json_from_text(read_resource("usa_110m.json")).text() + "}};";
    return script;
}

const std::string& map_page_script() {
    static const std::string script = read_resource("map_page.js");
    return script;
}

const std::string& radar_page_script() {
    static const std::string script = read_resource("radar_page.js");
    return script;
}

const std::string& radar_page_style() {
    static const std::string style = read_resource("radar_page.css");
    return style;
}

} // namespace velmora
