/*
 * Writes a Provenance as compact JSON text and reads it back, with writer and parser using the
 * same member names. read_provenance gets that text from a Parquet file's key/value metadata
 * through a DuckDB query, and provenance_copy_option wraps it as a KV_METADATA clause so a COPY
 * stores it under the key read_provenance looks up. Parsing refuses any member of the wrong type
 * by returning nullopt, while absent optional members keep their defaults.
 */
#include "community/provenance.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "community/duckdb_session.h"

namespace velmora {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Keys and texts are passed with their lengths, so a text holding a zero byte is written whole
// rather than cut at it.
void write_text(JsonWriter& out, std::string_view key, std::string_view text) {
    out.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Every member is written, even an empty one, under the keys that read_source looks up.
void write_source(JsonWriter& out, const DataSource& source) {
    out.StartObject();
    write_text(out, "name", source.name);
    write_text(out, "file_name", source.file_name);
    out.Key("size_bytes");
    out.Uint64(source.size_bytes);
    write_text(out, "sha256", source.sha256);
    write_text(out, "version", source.version);
    write_text(out, "data_year", source.data_year);
    out.EndObject();
}

// A member that must be text when present; absent gives the empty text.
bool read_text(const rapidjson::Value& object, const char* key, std::string& out) {
    const auto member = object.FindMember(key);
    // When the member is absent, out is left as it was, so the empty result relies on the caller
    // passing a fresh object.
    if (member == object.MemberEnd()) return true;
    if (!member->value.IsString()) return false;
    out.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

bool read_source(const rapidjson::Value& object, DataSource& source) {
    if (!object.IsObject()) return false;
    const auto size = object.FindMember("size_bytes");
    if (size != object.MemberEnd()) {
        // A negative number or a double such as 12.0 fails the whole source rather than being
        // converted.
        if (!size->value.IsUint64()) return false;
        source.size_bytes = size->value.GetUint64();
    }
    // The first text member of the wrong type stops the read, and the source may be left partly
    // filled; the caller discards it on false.
    return read_text(object, "name", source.name) &&
           read_text(object, "file_name", source.file_name) &&
           read_text(object, "sha256", source.sha256) &&
           read_text(object, "version", source.version) &&
           read_text(object, "data_year", source.data_year);
}

} // namespace

std::string provenance_json(const Provenance& provenance) {
    rapidjson::StringBuffer buffer;
    JsonWriter out(buffer);
    out.StartObject();
    write_text(out, "made_by", provenance.made_by);
    out.Key("sample");
    out.Bool(provenance.sample);
    out.Key("sources");
    out.StartArray();
    for (const DataSource& source : provenance.sources)
        write_source(out, source);
    out.EndArray();
    write_text(out, "twin_definition", provenance.twin_definition);
    // The rules as an array of pairs, so their order is kept whatever reads the text.
    out.Key("rules");
    out.StartArray();
    for (const auto& [rule, choice] : provenance.rules) {
        out.StartArray();
        out.String(rule.data(), static_cast<rapidjson::SizeType>(rule.size()));
        out.String(choice.data(), static_cast<rapidjson::SizeType>(choice.size()));
        out.EndArray();
    }
    out.EndArray();
    out.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

std::optional<Provenance> parse_provenance(std::string_view json) {
    rapidjson::Document document;
    // The iterative parse uses no recursion, so deeply nested input cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) return std::nullopt;
    Provenance provenance;
    // "made_by" is what makes a text a provenance at all.
    const auto made_by = document.FindMember("made_by");
    // An empty made_by is refused as well as a missing or non-text one.
    if (made_by == document.MemberEnd() || !made_by->value.IsString() ||
        made_by->value.GetStringLength() == 0)
        return std::nullopt;
    provenance.made_by.assign(made_by->value.GetString(), made_by->value.GetStringLength());
    const auto sample = document.FindMember("sample");
    if (sample != document.MemberEnd()) {
        if (!sample->value.IsBool()) return std::nullopt;
        provenance.sample = sample->value.GetBool();
    }
    if (!read_text(document, "twin_definition", provenance.twin_definition)) return std::nullopt;
    const auto sources = document.FindMember("sources");
    if (sources != document.MemberEnd()) {
        if (!sources->value.IsArray()) return std::nullopt;
        for (const rapidjson::Value& item : sources->value.GetArray()) {
            DataSource source;
            // One malformed source rejects the whole provenance, not just that entry.
            if (!read_source(item, source)) return std::nullopt;
            provenance.sources.push_back(std::move(source));
        }
    }
    const auto rules = document.FindMember("rules");
    if (rules != document.MemberEnd()) {
        if (!rules->value.IsArray()) return std::nullopt;
        for (const rapidjson::Value& item : rules->value.GetArray()) {
            // Each rule must be exactly a two-text array, the shape provenance_json writes.
            if (!item.IsArray() || item.Size() != 2 || !item[0].IsString() || !item[1].IsString())
                return std::nullopt;
            provenance.rules.emplace_back(
                std::string(item[0].GetString(), item[0].GetStringLength()),
                std::string(item[1].GetString(), item[1].GetStringLength()));
        }
    }
    return provenance;
}

std::optional<Provenance> read_provenance(const std::string& parquet_path) {
    DuckDbSession db;
    // The key is compared as bytes and the value read as text only where it is UTF-8, so a
    // foreign binary value cannot fail the read.
    DuckDbResult result = db.query("SELECT try(decode(value)) FROM parquet_kv_metadata($1) "
                                   "WHERE key = encode($2)",
                                   {parquet_path, kProvenanceKey});
    if (result.row_count() == 0) return std::nullopt;
    // text gives nullopt when try(decode(value)) yielded NULL for a value that is not UTF-8. When
    // several entries share the key, only the first row returned is used.
    const std::optional<std::string> json = result.text(0, 0);
    return json ? parse_provenance(*json) : std::nullopt;
}

std::string provenance_copy_option(const Provenance& provenance) {
    // Both the key and the whole JSON text go through quote_literal, so the JSON is written as a
    // single literal value.
    return "KV_METADATA {" + quote_literal(kProvenanceKey) + ": " +
           quote_literal(provenance_json(provenance)) + "}";
}

} // namespace velmora
