#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::importer {

// One line of a delimited text file split into fields: a byte-order mark at the start of the
// file and a carriage return before the line feed are dropped, a field in double quotes may hold
// the delimiter and doubled quotes. Fields are views into the line, valid during the callback.
struct TextRow {
    std::size_t line = 0; // 1-based line number in the file
    std::vector<std::string_view> fields;
};

// Splits one line (without its line end) into fields; `scratch` holds unquoted copies of quoted
// fields so the views stay valid until the next call.
void split_line(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                std::vector<std::string>& scratch);

// Calls `row` for each line of the file after the first `skip_lines`, blank lines left out.
// Throws std::runtime_error naming the path when it cannot be read.
void read_delimited(const std::string& path, char delimiter, std::size_t skip_lines,
                    const std::function<void(const TextRow&)>& row);

// The lines 1..count of the file (fewer when it is shorter), byte-order mark and line ends
// removed: for finding a header.
std::vector<std::string> first_lines(const std::string& path, std::size_t count);

// The text without blanks, tabs and line ends on either side.
std::string_view trimmed(std::string_view text);

// Which of tab, pipe, comma and semicolon splits the header line into the most fields.
char likely_delimiter(std::string_view header);

} // namespace velmora::importer
