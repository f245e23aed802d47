#pragma once

// A table cell from fuzzer bytes: the first byte chooses how the rest becomes a cell, so one
// target reaches text cells as the file stores them as well as cells the readers built.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "community/json_reader.h"
#include "community/literal_reader.h"
#include "community/value.h"

namespace velmora::fuzzing {

inline std::string_view bytes_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Byte 0 mod 3: 0 the rest as a text cell, 1 the rest read as JSON, 2 the rest read as a relaxed
// literal; a text that does not read gives a text cell.
inline Value cell_from_bytes(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return Value::missing();
    const std::string_view rest = bytes_text(data + 1, size - 1);
    switch (data[0] % 3) {
    case 1:
        if (JsonResult json = read_json(rest); json.ok()) return json.value;
        break;
    case 2:
        if (std::optional<Value> literal = read_literal(rest)) return *literal;
        break;
    }
    return Value::text(std::string(rest));
}

} // namespace velmora::fuzzing
