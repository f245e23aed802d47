#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "community/value.h"

namespace velmora {

// JSON text that may stand inside an HTML script element as it is: every "<" is written as
// \u003c (so no "</script>" or "<!--" can appear) and U+2028/U+2029 as \u2028/\u2029. Only
// JsonWriter makes one, so a page cannot receive JSON that skipped the escaping.
class ScriptJson {
  public:
    const std::string& text() const { return text_; }

  private:
    friend class JsonWriter;
    explicit ScriptJson(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Writes one JSON value with RapidJSON, escaped for a script element as it goes. Doubles are
// written as the shortest text that reads back as the same double; NaN and the infinities, which
// JSON cannot hold, are written as null.
class ScriptJsonPieces;

class JsonWriter {
  public:
    JsonWriter();
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void reserve(std::size_t bytes);

    void start_object();
    void end_object();
    void start_array();
    void end_array();
    void key(std::string_view k);

    void string(std::string_view s);
    void number(double d);
    void integer(std::int64_t i);
    void boolean(bool b);
    void null();
    // A value of the community value model: texts, numbers, truth values, missing (null),
    // sequences as arrays and maps as objects (non-text keys by their text form).
    void value(const Value& v);
    // An already written value, placed as it is.
    void raw(const ScriptJson& json);
    // An array of the pieces at `indices`, in that order.
    void joined_array(const ScriptJsonPieces& pieces, const std::vector<std::uint32_t>& indices);

    // Bytes written so far.
    std::size_t written() const;

    // A key followed by its value.
    void member(std::string_view k, std::string_view s) { key(k), string(s); }
    void member(std::string_view k, const char* s) { key(k), string(s); }
    void member(std::string_view k, double d) { key(k), number(d); }
    void member(std::string_view k, int i) { key(k), integer(i); }
    void member(std::string_view k, bool b) { key(k), boolean(b); }

    // The finished text; the writer is empty afterwards.
    ScriptJson finish();
    // The finished text as a plain string; the writer is empty afterwards.
    std::string take_text();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// JSON values written once, escaped as JsonWriter escapes, and kept apart, so that arrays of any
// of them in any order can be joined later without writing them again (the map's per-tract
// texts, made once and joined on every map).
class ScriptJsonPieces {
  public:
    class Builder {
      public:
        Builder();
        // Room for `count` pieces of about `bytes_each` bytes.
        void reserve(std::size_t count, std::size_t bytes_each);
        void string(std::string_view s);
        void number(double d);
        ScriptJsonPieces finish();

      private:
        void piece_ended();
        JsonWriter writer_;
        std::vector<std::uint32_t> ends_;
    };

    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t start = i == 0 ? 1 : ends_[i - 1] + 1; // after "[" or ","
        return std::string_view(text_).substr(start, ends_[i] - start);
    }

  private:
    // The pieces as one JSON array: "[" piece "," piece ... "]".
    std::string text_;
    std::vector<std::uint32_t> ends_;
};

// A text as a script-safe JSON string literal (in double quotes).
std::string script_json_string(std::string_view s);

// JSON text from elsewhere (a file shipped with the program) read and written again: compact and
// script-safe. Throws std::runtime_error when the text is not JSON.
ScriptJson script_json_from_text(std::string_view json);

// The shortest decimal text that reads back as the same double, as a JavaScript number literal
// ("40.0", "-73.95", "1e-05"); "null" for NaN and the infinities.
std::string js_number(double d);

} // namespace velmora
