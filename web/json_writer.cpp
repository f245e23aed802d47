/*
 * Makes JSON text that can sit inside an HTML script element by driving RapidJSON's Writer into
 * ScriptSafeStream, which escapes "<" and U+2028/U+2029 as the bytes arrive. JsonWriter keeps the
 * stream and the writer together in Impl and writes doubles as raw shortest digits. Text that is
 * already escaped (a ScriptJson or stored pieces) is copied in verbatim after the writer has
 * placed its separator. ScriptJsonPieces::Builder writes every piece into one array and records
 * where each piece ends. script_json_from_text replays RapidJSON parse events into a JsonWriter.
 */
#include "web/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/writer.h>

namespace velmora {

namespace {

// RapidJSON output stream that escapes for a script element while it writes. "<" and the two
// line separators occur in JSON only inside strings, where their \u escapes mean the same text.
// It keeps its own buffer so that the writer's reserved runs skip the capacity check per byte.
class ScriptSafeStream {
  public:
    using Ch = char;
    ScriptSafeStream() = default;

    // Room for `count` more writes: each write adds at most 6 bytes.
    void reserve(std::size_t count) {
        // One write adds at most 6 bytes: "<" becomes six, and a separator's third byte turns
        // three bytes into six. So 6 per write bounds a run; with length 10 and count 3, needed is
        // 28.
        const std::size_t needed = length_ + count * 6;
        // Writes may use buffer_.size() bytes, and length_ marks where the text ends inside that
        // room.
        if (needed <= buffer_.size()) return;
        // Up to the capacity already reserved, else twice the size.
        const std::size_t room =
            buffer_.capacity() >= needed ? buffer_.capacity() : buffer_.size() * 2;
        buffer_.resize(std::max(needed, room));
    }
    void Put(char c) {
        reserve(1);
        put_reserved(c);
    }
    void put_reserved(char c) {
        char* out = &buffer_[0];
        // A "<" can be replaced as soon as it comes, but a line separator is only known at its
        // third byte.
        if (c == '<') {
            std::memcpy(out + length_, "\\u003c", 6);
            length_ += 6;
        } else if ((c == '\xA8' || c == '\xA9') && length_ >= 2 && out[length_ - 2] == '\xE2' &&
                   out[length_ - 1] == '\x80') {
            // E2 80 A8 / E2 80 A9 are U+2028 / U+2029 in UTF-8.
            std::memcpy(out + length_ - 2, c == '\xA8' ? "\\u2028" : "\\u2029", 6);
            // The escape overwrites the two lead bytes already written, so the text grows by 6 - 2
            // = 4 bytes.
            length_ += 4;
        } else {
            out[length_++] = c;
        }
    }
    void Flush() {}

    // Text that is script-safe JSON already, copied as it is.
    void append_verbatim(std::string_view text) {
        // This growth has no 6x margin, because verbatim text is not escaped again.
        if (length_ + text.size() > buffer_.size())
            buffer_.resize(std::max(length_ + text.size(), buffer_.size() * 2));
        std::memcpy(&buffer_[0] + length_, text.data(), text.size());
        length_ += text.size();
    }
    std::size_t length() const { return length_; }

    std::string take() {
        // The spare room reserved ahead is trimmed before the buffer is handed out.
        buffer_.resize(length_);
        length_ = 0;
        return std::move(buffer_);
    }

  private:
    std::string buffer_;
    std::size_t length_ = 0;
};

// Found by argument-dependent lookup in place of RapidJSON's generic versions.
inline void PutReserve(ScriptSafeStream& stream, std::size_t count) {
    // RapidJSON reserves a run of n bytes and then writes each byte with PutUnsafe. reserve
    // multiplies the run by 6 because any byte may become six.
    stream.reserve(count);
}
inline void PutUnsafe(ScriptSafeStream& stream, char c) {
    stream.put_reserved(c);
}

using Writer = rapidjson::Writer<ScriptSafeStream>;

// Shortest round-trip digits (std::to_chars), e.g. "40", "-73.95", "1e+16".
std::size_t shortest_digits(double d, char (&buf)[32]) {
    // The default form of std::to_chars gives the shortest text that reads back exactly, and 32
    // bytes hold any double.
    return std::size_t(std::to_chars(buf, buf + sizeof buf, d).ptr - buf);
}

} // namespace

struct JsonWriter::Impl {
    ScriptSafeStream stream;
    Writer writer{stream}; // writes into `stream` above: an Impl never moves
};

JsonWriter::JsonWriter() : impl_(std::make_unique<Impl>()) {}
JsonWriter::~JsonWriter() = default;

void JsonWriter::reserve(std::size_t bytes) {
    // The bytes are divided by 6 because the stream multiplies by 6 again: 600 bytes become 100
    // writes, which is 600 bytes of room.
    impl_->stream.reserve(bytes / 6);
}
void JsonWriter::start_object() {
    impl_->writer.StartObject();
}
void JsonWriter::end_object() {
    impl_->writer.EndObject();
}
void JsonWriter::start_array() {
    impl_->writer.StartArray();
}
void JsonWriter::end_array() {
    impl_->writer.EndArray();
}
void JsonWriter::key(std::string_view k) {
    impl_->writer.Key(k.data(), rapidjson::SizeType(k.size()));
}
void JsonWriter::string(std::string_view s) {
    impl_->writer.String(s.data(), rapidjson::SizeType(s.size()));
}
void JsonWriter::number(double d) {
    // JSON has no NaN or infinity, so these become null.
    if (!std::isfinite(d)) return null();
    char buf[32];
    // RawValue writes the comma or colon first and then sends the digits through the stream, where
    // none of them needs escaping.
    impl_->writer.RawValue(buf, shortest_digits(d, buf), rapidjson::kNumberType);
}
void JsonWriter::integer(std::int64_t i) {
    impl_->writer.Int64(i);
}
void JsonWriter::boolean(bool b) {
    impl_->writer.Bool(b);
}
void JsonWriter::null() {
    impl_->writer.Null();
}
void JsonWriter::raw(const ScriptJson& json) {
    // The writer places the separator before the value; the value, safe already, is copied.
    impl_->writer.RawValue("", 0, rapidjson::kObjectType);
    impl_->stream.append_verbatim(json.text());
}

void JsonWriter::joined_array(const ScriptJsonPieces& pieces,
                              const std::vector<std::uint32_t>& indices) {
    // The writer supplies the separator before the array, and the array itself is copied in as
    // text; empty indices give "[]".
    impl_->writer.RawValue("", 0, rapidjson::kArrayType);
    ScriptSafeStream& stream = impl_->stream;
    stream.append_verbatim("[");
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i) stream.append_verbatim(",");
        // Each piece is a slice of text that was escaped when it was built.
        stream.append_verbatim(pieces[indices[i]]);
    }
    stream.append_verbatim("]");
}

std::size_t JsonWriter::written() const {
    return impl_->stream.length();
}

void JsonWriter::value(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Missing:
        return null();
    case Value::Kind::Bool:
        return boolean(v.as_bool());
    case Value::Kind::Int:
        return integer(v.as_int());
    case Value::Kind::Double:
        return number(v.as_double());
    case Value::Kind::Text:
        return string(v.as_text());
    case Value::Kind::List:
    case Value::Kind::Tuple:
    case Value::Kind::Set:
        start_array();
        for (const Value& item : v.items())
            value(item);
        return end_array();
    case Value::Kind::Map:
        start_object();
        for (const auto& [k, item] : v.entries()) {
            key(k.is_text() ? k.as_text() : to_text(k));
            value(item);
        }
        return end_object();
    }
}

ScriptJson JsonWriter::finish() {
    return ScriptJson(take_text());
}

std::string JsonWriter::take_text() {
    std::string text = impl_->stream.take();
    // The old Writer still holds the finished root value, so a fresh Impl lets the next value
    // start from nothing.
    impl_ = std::make_unique<Impl>();
    return text;
}

ScriptJsonPieces::Builder::Builder() {
    // The opening bracket sits at offset 0, so the first piece starts at offset 1.
    writer_.start_array();
}

void ScriptJsonPieces::Builder::reserve(std::size_t count, std::size_t bytes_each) {
    // The extra byte for each piece is its comma.
    writer_.reserve(count * (bytes_each + 1));
    ends_.reserve(count);
}

void ScriptJsonPieces::Builder::piece_ended() {
    // Records the offset just after the value. For example, pieces "a" and 2 give the text ["a",2]
    // with ends 4 and 6, so piece 1 starts at 4 + 1 = 5 and is one byte long.
    ends_.push_back(std::uint32_t(writer_.written()));
}

void ScriptJsonPieces::Builder::string(std::string_view s) {
    writer_.string(s);
    piece_ended();
}

void ScriptJsonPieces::Builder::number(double d) {
    writer_.number(d);
    piece_ended();
}

ScriptJsonPieces ScriptJsonPieces::Builder::finish() {
    writer_.end_array();
    ScriptJsonPieces pieces;
    pieces.text_ = writer_.take_text();
    pieces.ends_ = std::move(ends_);
    // Clearing gives the moved-from vector a known empty state, and the new array lets the builder
    // make another set.
    ends_.clear();
    writer_.start_array();
    return pieces;
}

std::string script_json_string(std::string_view s) {
    JsonWriter writer;
    writer.string(s);
    return writer.finish().text();
}

namespace {

// Passes a parsed document on to a JsonWriter, doubles in their shortest form.
struct RewriteHandler {
    JsonWriter& out;
    // Each callback writes first, by the comma operator, and then returns true so the parse goes
    // on.
    bool Null() { return out.null(), true; }
    bool Bool(bool b) { return out.boolean(b), true; }
    bool Int(int i) { return out.integer(i), true; }
    bool Uint(unsigned u) { return out.integer(u), true; }
    bool Int64(std::int64_t i) { return out.integer(i), true; }
    bool Uint64(std::uint64_t u) {
        // A value above INT64_MAX can only be written as a double, which drops its lowest digits.
        return u <= std::uint64_t(INT64_MAX) ? out.integer(std::int64_t(u)) : out.number(double(u)),
               true;
    }
    bool Double(double d) { return out.number(d), true; }
    // Returning false here would end the parse with an error.
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool) { return out.string({s, n}), true; }
    bool StartObject() { return out.start_object(), true; }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return out.key({s, n}), true; }
    bool EndObject(rapidjson::SizeType) { return out.end_object(), true; }
    bool StartArray() { return out.start_array(), true; }
    bool EndArray(rapidjson::SizeType) { return out.end_array(), true; }
};

} // namespace

ScriptJson script_json_from_text(std::string_view json) {
    JsonWriter writer;
    // The output is about as long as the input: the rewrite is compact, but escapes add bytes.
    writer.reserve(json.size());
    RewriteHandler handler{writer};
    rapidjson::Reader reader;
    rapidjson::MemoryStream memory(json.data(), json.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    // Full precision reads doubles exactly, iterative parsing keeps deep nesting off the call
    // stack, and encoding checks turn invalid UTF-8 into an error.
    const auto result =
        reader.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag |
                     rapidjson::kParseValidateEncodingFlag>(input, handler);
    // On an error the partial output is dropped together with the local writer.
    if (result.IsError())
        throw std::runtime_error(std::string("JSON text is not valid: ") +
                                 rapidjson::GetParseError_En(result.Code()) + " at offset " +
                                 std::to_string(result.Offset()));
    return writer.finish();
}

std::string js_number(double d) {
    // Non-finite values have no JavaScript number literal, so they are written as "null".
    return std::isfinite(d) ? double_text(d) : "null";
}

} // namespace velmora
