#include "map/map_update_script.h"

namespace velmora {

std::string map_update_script(const MapPage& page, bool keep_overlay) {
    // A new colour of the same points sends the colours alone: the points' positions, codes and
    // texts are on the page already, and sending them again costs megabytes of script. Other
    // points are sent as storage rows, for the same reason.
    const std::string& arguments = keep_overlay ? page.recolour_arguments : page.update_arguments;
    std::string script;
    script.reserve(arguments.size() + 256);
    script += "(function() {\n"
              "    if (!window.velmoraMap) { return 'no map'; }\n"
              "    try {\n"
              "        return velmoraMap.";
    script += keep_overlay ? "recolour(" : "update(";
    script += arguments;
    script += ");\n"
              "    } catch (err) {\n"
              "        return 'failed: ' + err;\n"
              "    }\n"
              "})();\n";
    return script;
}

} // namespace velmora
