/*
 * Splits delimited text files into rows of field views. read_delimited loads the whole file,
 * for_each_line cuts it at line feeds and strips the byte-order mark and line ends, and split_line
 * breaks each line into fields, unquoting only when a double quote appears. first_lines, trimmed
 * and likely_delimiter let a caller find a header and its separator first, since read_delimited
 * needs both the delimiter and how many lines to skip.
 */
#include "tools/import/delimited_text.h"

#include "community/regular_file.h"

#include <fstream>
#include <stdexcept>

namespace velmora::importer {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// Calls `line` for every line of the text, the mark removed from the first.
template <typename OnLine> void for_each_line(std::string_view text, OnLine line) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        ++number;
        // A false return from the callback stops the walk; read_delimited's callback always
        // returns true. The number counts every line, blank ones included.
        if (!line(number, without_line_end(piece))) return;
        // A last line without a line feed is still passed on, while text ending in a line feed
        // yields no empty final line because nothing remains.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

} // namespace

void split_line(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                std::vector<std::string>& scratch) {
    fields.clear();
    scratch.clear();
    // Without any quote the line is cut at each delimiter, so "a,,b" gives "a", "", "b" and "a,"
    // gives "a" and an empty last field.
    if (line.find('"') == std::string_view::npos) {
        std::size_t start = 0;
        for (std::size_t at = line.find(delimiter); at != std::string_view::npos;
             at = line.find(delimiter, start)) {
            fields.push_back(line.substr(start, at - start));
            start = at + 1;
        }
        fields.push_back(line.substr(start));
        return;
    }
    // Quoted fields are unquoted into scratch, reserved first so that no view moves.
    scratch.reserve(line.size() / 2 + 1);
    std::size_t i = 0;
    while (true) {
        if (i < line.size() && line[i] == '"') {
            std::string& field = scratch.emplace_back();
            for (++i; i < line.size(); ++i) {
                if (line[i] != '"') {
                    field += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // Text after the closing quote up to the delimiter stays in the same field, so "ab"cd
            // gives abcd.
            while (i < line.size() && line[i] != delimiter)
                field += line[i++];
            fields.push_back(field);
        } else {
            const std::size_t at = line.find(delimiter, i);
            fields.push_back(line.substr(i, at == std::string_view::npos ? at : at - i));
            i = at == std::string_view::npos ? line.size() : at;
        }
        if (i >= line.size()) break;
        ++i; // the delimiter
        // A delimiter ending the line adds an empty last field, as the unquoted path does.
        if (i == line.size()) {
            fields.push_back({});
            break;
        }
    }
}

void read_delimited(const std::string& path, char delimiter, std::size_t skip_lines,
                    const std::function<void(const TextRow&)>& row) {
    const std::string text = read_whole_file(path);
    TextRow current;
    std::vector<std::string> scratch;
    for_each_line(text, [&](std::size_t number, std::string_view line) {
        // skip_lines counts blank lines too, since line numbers do; blank or whitespace-only lines
        // are never passed on.
        if (number <= skip_lines || trimmed(line).empty()) return true;
        current.line = number;
        // current and scratch are reused for every row, so a row's views last only until the
        // callback returns.
        split_line(line, delimiter, current.fields, scratch);
        row(current);
        return true;
    });
}

std::vector<std::string> first_lines(const std::string& path, std::size_t count) {
    // A path RegularFile::open rejects throws "Missing" before any read; a failed read throws
    // "cannot read".
    if (!RegularFile::open(path)) throw std::runtime_error("Missing " + path);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < count && std::getline(in, line);) {
        if (lines.empty() &&
            std::string_view(line).substr(0, kByteOrderMark.size()) == kByteOrderMark)
            line.erase(0, kByteOrderMark.size());
        lines.emplace_back(without_line_end(line));
    }
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return lines;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

char likely_delimiter(std::string_view header) {
    char best = ',';
    std::size_t best_count = 0;
    // Only a strictly greater count replaces the best, so on a tie the earlier candidate in this
    // order wins, and a header with none of them gives comma; "a|b|c" has two pipes and gives '|'.
    for (char candidate : {'\t', '|', ',', ';'}) {
        std::size_t count = 0;
        for (char c : header)
            count += c == candidate;
        if (count > best_count) {
            best = candidate;
            best_count = count;
        }
    }
    return best;
}

} // namespace velmora::importer
