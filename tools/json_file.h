#pragma once

#include <string>

#include <rapidjson/document.h>

namespace velmora::datagen {

// The JSON object a file's text holds; throws naming the file when the text is not one.
rapidjson::Document parse_json_object(const std::string& text, const std::string& path);

} // namespace velmora::datagen
