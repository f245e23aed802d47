#include "tools/json_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::datagen {

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

rapidjson::Document parse_json_object(const std::string& text, const std::string& path) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject())
        throw std::runtime_error(path + " does not hold a JSON object");
    return doc;
}

} // namespace velmora::datagen
