#include "map/map_update_script.h"

namespace velmora {

std::string map_update_script(const MapPage& page, bool keep_overlay) {
    std::string script;
    script.reserve(page.figure_arguments.size() + 256);
    script += "(function() {\n"
              "    if (!window.velmoraMap) { return 'no map'; }\n"
              "    try {\n"
              "        return velmoraMap.update(";
    script += page.figure_arguments;
    script += keep_overlay ? ", true" : ", false";
    script += ");\n"
              "    } catch (err) {\n"
              "        return 'failed: ' + err;\n"
              "    }\n"
              "})();\n";
    return script;
}

} // namespace velmora
