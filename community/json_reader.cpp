#include "community/json_reader.h"

#include <limits>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace velmora {

namespace {

// Builds values from reader events with an explicit stack of open containers.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
  public:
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
    bool Double(double d) { return add(Value::number(d)); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return add(Value::text(std::string(s, n)));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        open_.back().pending_key = Value::text(std::string(s, n));
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool too_deep() const { return too_deep_; }
    Value take() { return std::move(root_); }

  private:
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

    std::vector<Container> open_;
    Value root_;
    bool too_deep_ = false;
};

} // namespace

JsonResult read_json(std::string_view text) {
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag |
                                rapidjson::kParseFullPrecisionFlag;
    ValueBuilder builder;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    if (builder.too_deep()) return {Value(), "JSON nested deeper than the reader allows"};
    if (result.IsError()) {
        return {Value(), std::string(rapidjson::GetParseError_En(result.Code())) + " (at offset " +
                             std::to_string(result.Offset()) + ")"};
    }
    return {builder.take(), {}};
}

} // namespace velmora
