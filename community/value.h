#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "community/number_text.h"
#include "community/text.h"

namespace velmora {

class Value;

// Ordered map entries in order of first insertion; keys are values (texts for JSON objects).
using ValueEntries = std::vector<std::pair<Value, Value>>;

// Nested input deeper than this is rejected by the readers, so neither reading nor destroying a
// value can exhaust the stack.
inline constexpr int kMaxNestingDepth = 500;

// One dynamic value: a table cell, a JSON value or a relaxed literal. Immutable once built;
// sequences and maps share their contents on copy.
class Value {
  public:
    enum class Kind { Missing, Bool, Int, Double, Text, List, Tuple, Set, Map };

    Value() = default;
    static Value missing() { return Value(); }
    static Value boolean(bool b);
    static Value integer(std::int64_t i);
    static Value number(double d);
    static Value text(std::string s);
    static Value list(std::vector<Value> items);
    static Value tuple(std::vector<Value> items);
    // Duplicate elements are dropped, the first kept (near-linear: elements are hashed).
    static Value set(std::vector<Value> items);
    // A later duplicate key replaces the earlier value in the earlier key's place (near-linear:
    // keys are hashed).
    static Value map(ValueEntries entries);

    Kind kind() const { return kind_; }
    bool is_missing() const { return kind_ == Kind::Missing; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_int() const { return kind_ == Kind::Int; }
    bool is_double() const { return kind_ == Kind::Double; }
    bool is_number() const { return is_int() || is_double(); }
    bool is_text() const { return kind_ == Kind::Text; }
    // A list, tuple or set: any sequence of elements.
    bool is_sequence() const {
        return kind_ == Kind::List || kind_ == Kind::Tuple || kind_ == Kind::Set;
    }
    bool is_map() const { return kind_ == Kind::Map; }
    // Missing, or the missing number (NaN).
    bool is_null_like() const;

    bool as_bool() const { return std::get<bool>(data_); }
    std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
    double as_double() const { return std::get<double>(data_); }
    // A whole number or double as a double.
    double as_number() const { return is_int() ? double(as_int()) : as_double(); }
    const std::string& as_text() const { return std::get<std::string>(data_); }
    // Elements of a sequence; empty for every other kind.
    const std::vector<Value>& items() const;
    // Entries of a map; empty for every other kind.
    const ValueEntries& entries() const;
    // The value under a key of a map, or nullptr.
    const Value* find(std::string_view key) const;

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

  private:
    using Items = std::shared_ptr<const std::vector<Value>>;
    using Entries = std::shared_ptr<const ValueEntries>;
    using Data =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, Items, Entries>;
    Value(Kind kind, Data data) : kind_(kind), data_(std::move(data)) {}

    Kind kind_ = Kind::Missing;
    Data data_;
};

// The text form of a double: shortest round-trip digits, plain between exponents -4 and 15
// ("90.0", "0.0001"), scientific outside ("1e-05", "1.5e+20"), and "nan", "inf", "-inf".
std::string double_text(double d);

// The text form of a value, used wherever a value becomes text: a text is itself, numbers and
// truth values as above and "True"/"False", a missing value the empty text, and sequences and
// maps in literal notation with quoted texts (['a', 1.0], ('a',), {'k': None}).
std::string to_text(const Value& v);

// Literal notation of a value as it stands inside a sequence: texts quoted, missing as None.
std::string to_literal(const Value& v);

} // namespace velmora
