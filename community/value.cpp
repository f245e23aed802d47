/*
 * Builds each kind of Value, compares and hashes values, and renders them as text. Sequences and
 * maps sit behind shared pointers to const vectors, so set and map remove duplicates once, at
 * construction, using a hash set of positions whose hash and equality agree with operator==.
 * to_text handles scalars and hands containers to to_literal, and the two recurse into each other
 * through nested elements. double_text gives numbers their shortest round-trip digits, switching
 * to scientific form outside a fixed range of exponents.
 */
#include "community/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_set>

namespace velmora {

namespace {

// Shared empty results let items() and entries() return a reference for any kind without
// allocating.
const std::vector<Value>& no_items() {
    static const std::vector<Value> empty;
    return empty;
}

const ValueEntries& no_entries() {
    static const ValueEntries empty;
    return empty;
}

void append_quoted(std::string& out, const std::string& s) {
    // Double quotes are chosen only when the text has a single quote and no double quote.
    // Otherwise single quotes are used and any single quote inside is escaped. Example: it's is
    // written in double quotes unchanged, while a text holding both marks is written in single
    // quotes with its single quotes escaped.
    const char quote =
        (s.find('\'') != std::string::npos && s.find('"') == std::string::npos) ? '"' : '\'';
    out += quote;
    // Bytes are read unsigned, so bytes from 0x80 up pass through and multibyte UTF-8 stays
    // intact. Only control bytes and 0x7f become a two-digit lowercase hex escape.
    for (unsigned char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c == static_cast<unsigned char>(quote)) {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c == 0x7f) {
                static const char* hex = "0123456789abcdef";
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += quote;
}

// Declared first because append_items and append_literal call each other for nested values.
void append_literal(std::string& out, const Value& v);

void append_items(std::string& out, const std::vector<Value>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        append_literal(out, items[i]);
    }
}

void append_literal(std::string& out, const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Missing:
        out += "None";
        break;
    case Value::Kind::Text:
        append_quoted(out, v.as_text());
        break;
    case Value::Kind::List:
        out += '[';
        append_items(out, v.items());
        out += ']';
        break;
    case Value::Kind::Tuple:
        out += '(';
        append_items(out, v.items());
        // A one-element tuple gets a trailing comma, as in ('a',), so it does not read as a value
        // in parentheses.
        if (v.items().size() == 1) out += ',';
        out += ')';
        break;
    case Value::Kind::Set:
        out += '{';
        append_items(out, v.items());
        out += '}';
        break;
    case Value::Kind::Map: {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : v.entries()) {
            if (!first) out += ", ";
            first = false;
            append_literal(out, key);
            out += ": ";
            append_literal(out, value);
        }
        out += '}';
        break;
    }
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Double:
        // Scalars reuse to_text, so a number inside a list reads the same as on its own, e.g.
        // [1.0, True].
        out += to_text(v);
        break;
    }
}

std::size_t combine(std::size_t seed, std::size_t h) {
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A hash that agrees with operator==: numbers hash by their value as a double, so a whole number
// and an equal double hash alike.
std::size_t value_hash(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Missing:
        return 0x51;
    case Value::Kind::Bool:
        return v.as_bool() ? 0x71 : 0x70;
    case Value::Kind::Int:
    case Value::Kind::Double: {
        const double d = v.as_number();
        return std::hash<double>()(d == 0 ? 0.0 : d); // -0.0 equals 0.0
    }
    case Value::Kind::Text:
        return std::hash<std::string>()(v.as_text());
    case Value::Kind::Map: {
        std::size_t h = 0x4d;
        for (const auto& [key, value] : v.entries())
            h = combine(combine(h, value_hash(key)), value_hash(value));
        return h;
    }
    case Value::Kind::List:
    case Value::Kind::Tuple:
    case Value::Kind::Set:
        break;
    }
    // Seeding with the kind keeps a list and a tuple with equal elements apart, which operator==
    // also does by comparing kinds.
    std::size_t h = std::size_t(v.kind());
    for (const Value& item : v.items())
        h = combine(h, value_hash(item));
    return h;
}

// Hashes and compares positions in a vector of values, so a set of positions indexes the values
// without copying them.
struct IndexHash {
    // A pointer rather than a copy, so hashing reads through the vector as it grows. The set
    // stores positions, which stay valid when the vector reallocates.
    const std::vector<Value>* values;
    std::size_t operator()(std::size_t i) const { return value_hash((*values)[i]); }
};
struct IndexEqual {
    const std::vector<Value>* values;
    bool operator()(std::size_t a, std::size_t b) const { return (*values)[a] == (*values)[b]; }
};

} // namespace

Value Value::boolean(bool b) {
    return Value(Kind::Bool, b);
}
Value Value::integer(std::int64_t i) {
    return Value(Kind::Int, i);
}
Value Value::number(double d) {
    return Value(Kind::Double, d);
}
Value Value::text(std::string s) {
    return Value(Kind::Text, std::move(s));
}

Value Value::list(std::vector<Value> items) {
    return Value(Kind::List, std::make_shared<const std::vector<Value>>(std::move(items)));
}

Value Value::tuple(std::vector<Value> items) {
    return Value(Kind::Tuple, std::make_shared<const std::vector<Value>>(std::move(items)));
}

Value Value::set(std::vector<Value> items) {
    std::vector<Value> distinct;
    distinct.reserve(items.size());
    std::unordered_set<std::size_t, IndexHash, IndexEqual> seen(items.size(), IndexHash{&distinct},
                                                                IndexEqual{&distinct});
    for (auto& item : items) {
        // The item is appended before the insert because IndexHash and IndexEqual read it by its
        // position, and it is popped if an equal element is already indexed. Example: [1, 1.0,
        // 'a'] gives [1, 'a'], since 1 == 1.0. A NaN never equals itself, so every NaN is kept.
        distinct.push_back(std::move(item));
        if (!seen.insert(distinct.size() - 1).second) distinct.pop_back();
    }
    return Value(Kind::Set, std::make_shared<const std::vector<Value>>(std::move(distinct)));
}

Value Value::map(ValueEntries entries) {
    ValueEntries merged;
    merged.reserve(entries.size());
    std::vector<Value> keys; // the keys of merged, in its order, for the index
    keys.reserve(entries.size());
    std::unordered_set<std::size_t, IndexHash, IndexEqual> index(entries.size(), IndexHash{&keys},
                                                                 IndexEqual{&keys});
    for (auto& entry : entries) {
        // Copied, not moved, because the whole entry may still be moved into merged.
        keys.push_back(entry.first);
        const auto [at, inserted] = index.insert(keys.size() - 1);
        if (inserted) {
            merged.push_back(std::move(entry));
        } else {
            keys.pop_back();
            // keys and merged grow in step and a rejected key is popped, so the position found is
            // also the entry's place in merged. Example: a:1, b:2, a:3 gives a:3, b:2.
            merged[*at].second = std::move(entry.second);
        }
    }
    return Value(Kind::Map, std::make_shared<const ValueEntries>(std::move(merged)));
}

bool Value::is_null_like() const {
    return is_missing() || (is_double() && std::isnan(as_double()));
}

const std::vector<Value>& Value::items() const {
    if (!is_sequence()) return no_items();
    return *std::get<Items>(data_);
}

const ValueEntries& Value::entries() const {
    if (!is_map()) return no_entries();
    return *std::get<Entries>(data_);
}

// A linear scan that skips non-text keys, so a key of 1 never matches the text "1".
const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : entries()) {
        if (k.is_text() && k.as_text() == key) return &v;
    }
    return nullptr;
}

bool operator==(const Value& a, const Value& b) {
    if (a.is_number() && b.is_number()) {
        // Two ints compare exactly, because converting to double would make distinct ints above
        // 2^53 equal. An int and a double compare as doubles. Bool is not a number kind, so True
        // never equals 1.
        if (a.is_int() && b.is_int()) return a.as_int() == b.as_int();
        return a.as_number() == b.as_number();
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Value::Kind::Missing:
        return true;
    case Value::Kind::Bool:
        return a.as_bool() == b.as_bool();
    case Value::Kind::Text:
        return a.as_text() == b.as_text();
    case Value::Kind::Map:
        // Entries compare pairwise in order, so maps holding the same pairs in another order
        // differ. Sequences likewise compare element by element through operator==.
        return a.entries() == b.entries();
    default:
        return a.items() == b.items();
    }
}

std::string double_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    // Scientific format without a precision gives the shortest digits that read back to the same
    // double.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci is "[-]d[.ddd]e[+-]xx": split into sign, digits and decimal exponent.
    const bool negative = sci[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t i = start; i < e_pos; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);

    std::string out = negative ? "-" : "";
    // Worked cases: 90.0 is 9e+01, with digits 9 and exponent 1, padded with one zero to 90.0.
    // 0.0001 is 1e-04, giving 0. then three zeros then 1. 123.456 is 1.23456e+02, split into 123
    // and 456.
    if (exponent >= -4 && exponent <= 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(std::size_t(-exponent - 1), '0');
            out += digits;
        } else if (std::size_t(exponent) + 1 >= digits.size()) {
            out += digits;
            out.append(std::size_t(exponent) + 1 - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, std::size_t(exponent) + 1);
            out += '.';
            out += digits.substr(std::size_t(exponent) + 1);
        }
        return out;
    }
    // Outside that range, e.g. 1.5e+20, the form is the first digit, the rest after a point, then
    // an exponent of at least two digits, so 1e-05 keeps its leading zero.
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

std::string to_text(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Missing:
        return "";
    case Value::Kind::Bool:
        return v.as_bool() ? "True" : "False";
    case Value::Kind::Int:
        return std::to_string(v.as_int());
    case Value::Kind::Double:
        return double_text(v.as_double());
    case Value::Kind::Text:
        return v.as_text();
    case Value::Kind::List:
    case Value::Kind::Tuple:
    case Value::Kind::Set:
    case Value::Kind::Map:
        break;
    }
    // Containers fall through to literal form, where inner texts are quoted and a missing element
    // reads None, unlike the empty text a missing value gets at top level.
    return to_literal(v);
}

std::string to_literal(const Value& v) {
    std::string out;
    append_literal(out, v);
    return out;
}

} // namespace velmora
