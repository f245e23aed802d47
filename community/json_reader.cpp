#include "community/json_reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "community/number_text.h"
#include "community/text.h"

namespace velmora {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape at text[at], or -1.
long escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a token is a number of JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
    std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && is_digit(t[i]))
            ++i;
        return i - start;
    };
    if (i >= t.size()) return false;
    if (t[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// Whether the JSON reader could refuse a valid number as too large: a whole part of hundreds of
// digits or an exponent of three digits or more.
bool may_exceed_reader(std::string_view number) {
    const std::size_t whole = number.find_first_not_of("-0123456789");
    const std::size_t exponent = number.find_first_of("eE");
    if ((whole == std::string_view::npos ? number.size() : whole) > 300) return true;
    if (exponent == std::string_view::npos) return false;
    std::size_t digits = exponent + 1;
    if (digits < number.size() && (number[digits] == '+' || number[digits] == '-')) ++digits;
    digits = number.find_first_not_of('0', digits);
    return digits != std::string_view::npos && number.size() - digits >= 3;
}

// The same double written so that the reader takes it: the shortest digits that read back
// exactly, always as a fraction, or the words for the infinities.
std::string reader_number(double d) {
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, d);
    std::string out(buf, result.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// JSON text as data tools write it can hold what RapidJSON refuses but the readers of those
// tools accept: escapes of lone UTF-16 surrogates (which become U+FFFD) and numbers beyond the
// double range (which become infinities). This rewrites just those parts; offsets in the
// rewritten text map back to the original through the recorded shifts.
class ReaderText {
  public:
    explicit ReaderText(std::string_view text) : original_(text) { rewrite(); }

    std::string_view text() const { return rewritten_ ? std::string_view(*rewritten_) : original_; }
    std::size_t original_offset(std::size_t offset) const {
        long shift = 0;
        for (const auto& [at, by] : shifts_)
            if (at <= offset) shift += by;
        return std::size_t(long(offset) - shift);
    }

  private:
    void replace(std::size_t from, std::size_t length, std::string_view by) {
        if (!rewritten_)
            rewritten_.emplace(original_.substr(0, from));
        else
            rewritten_->append(original_.substr(copied_, from - copied_));
        const std::size_t at = rewritten_->size();
        rewritten_->append(by);
        copied_ = from + length;
        if (by.size() != length)
            shifts_.emplace_back(at + by.size(), long(by.size()) - long(length));
    }

    void finish() {
        if (rewritten_) rewritten_->append(original_.substr(copied_));
    }

    void rewrite() {
        const std::string_view t = original_;
        bool in_string = false;
        std::size_t i = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (in_string) {
                if (c == '"') {
                    in_string = false;
                    ++i;
                } else if (c == '\\') {
                    i = past_escape(i);
                } else {
                    ++i;
                }
            } else if (c == '"') {
                in_string = true;
                ++i;
            } else if (c == '-' || is_digit(c)) {
                std::size_t end = i + 1;
                while (end < t.size() && (is_digit(t[end]) || t[end] == '.' || t[end] == 'e' ||
                                          t[end] == 'E' || t[end] == '+' || t[end] == '-'))
                    ++end;
                const std::string_view token = t.substr(i, end - i);
                if (is_json_number(token) && may_exceed_reader(token))
                    replace(i, token.size(), reader_number(decimal_to_double(token)));
                i = end;
            } else {
                ++i;
            }
        }
        finish();
    }

    // Moves past the escape at a backslash, replacing a lone surrogate's escape by U+FFFD's.
    std::size_t past_escape(std::size_t at) {
        const long unit = escaped_unit(original_, at);
        if (unit < 0) return at + 2;
        if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(original_, at + 6)))
            return at + 12;
        if (is_high_surrogate(unit) || is_low_surrogate(unit)) replace(at, 6, "\\uFFFD");
        return at + 6;
    }

    std::string_view original_;
    std::optional<std::string> rewritten_;
    std::size_t copied_ = 0; // original characters copied or replaced so far
    std::vector<std::pair<std::size_t, long>> shifts_;
};

Value text_value(const char* s, std::size_t n) {
    const std::string_view text(s, n);
    return Value::text(is_valid_utf8(text) ? std::string(text) : valid_utf8(text));
}

bool is_number_char(char c) {
    return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Builds values from reader events with an explicit stack of open containers.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
  public:
    // `stream` reads `text`; the builder looks back at the number the reader has just passed.
    ValueBuilder(std::string_view text, const rapidjson::MemoryStream& stream)
        : text_(text), stream_(stream) {}

    bool Null() { return add(Value::missing()); }
    bool Bool(bool b) { return add(Value::boolean(b)); }
    bool Int(int i) { return add(Value::integer(i)); }
    bool Uint(unsigned u) { return add(Value::integer(u)); }
    bool Int64(std::int64_t i) { return add(Value::integer(i)); }
    bool Uint64(std::uint64_t u) {
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return add(Value::number(double(u)));
        return add(Value::integer(std::int64_t(u)));
    }
    bool Double(double d) { return add(Value::number(nearest_double(d))); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return add(text_value(s, n)); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        open_.back().pending_key = text_value(s, n);
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool too_deep() const { return too_deep_; }
    Value take() { return std::move(root_); }

  private:
    // The nearest double to the number that ends where the reader stands. RapidJSON's own
    // conversion is rough, and its precise mode computes garbage for a zero with a large exponent
    // ("0e40"), so each fraction is converted again from its text; the words NaN and Infinity keep
    // the reader's value.
    double nearest_double(double reader_value) const {
        const std::size_t end = stream_.Tell();
        std::size_t start = end;
        while (start > 0 && is_number_char(text_[start - 1]))
            --start;
        const std::string_view number = text_.substr(start, end - start);
        return is_json_number(number) ? decimal_to_double(number) : reader_value;
    }

    struct Container {
        bool is_object;
        std::vector<Value> items;
        ValueEntries entries;
        Value pending_key;
    };

    bool open(bool is_object) {
        if (open_.size() >= std::size_t(kMaxNestingDepth)) {
            too_deep_ = true;
            return false;
        }
        open_.push_back(Container{is_object, {}, {}, {}});
        return true;
    }

    bool close() {
        Container done = std::move(open_.back());
        open_.pop_back();
        return add(done.is_object ? Value::map(std::move(done.entries))
                                  : Value::list(std::move(done.items)));
    }

    bool add(Value v) {
        if (open_.empty()) {
            root_ = std::move(v);
        } else if (open_.back().is_object) {
            open_.back().entries.emplace_back(std::move(open_.back().pending_key), std::move(v));
        } else {
            open_.back().items.push_back(std::move(v));
        }
        return true;
    }

    std::string_view text_;
    const rapidjson::MemoryStream& stream_;
    std::vector<Container> open_;
    Value root_;
    bool too_deep_ = false;
};

} // namespace

JsonResult read_json(std::string_view text) {
    // Fractions are converted by the builder, so the reader's rough conversion is enough.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;
    const ReaderText reader_text(text);
    rapidjson::MemoryStream stream(reader_text.text().data(), reader_text.text().size());
    ValueBuilder builder(reader_text.text(), stream);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    if (builder.too_deep()) return {Value(), "JSON nested deeper than the reader allows"};
    if (result.IsError()) {
        return {Value(), std::string(rapidjson::GetParseError_En(result.Code())) + " (at offset " +
                             std::to_string(reader_text.original_offset(result.Offset())) + ")"};
    }
    // The reader takes a NUL character for the end of the text; anything after it is extra.
    if (stream.Tell() < reader_text.text().size()) {
        return {Value(), "The document root must not be followed by other values. (at offset " +
                             std::to_string(reader_text.original_offset(stream.Tell())) + ")"};
    }
    return {builder.take(), {}};
}

} // namespace velmora
