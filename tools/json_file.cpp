/*
 * Parses a file's text with rapidjson and throws, naming the path, unless the text parsed and its
 * root is an object.
 */
#include "tools/json_file.h"

#include <stdexcept>

namespace velmora::datagen {

rapidjson::Document parse_json_object(const std::string& text, const std::string& path) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject())
        throw std::runtime_error(path + " does not hold a JSON object");
    return doc;
}

} // namespace velmora::datagen
