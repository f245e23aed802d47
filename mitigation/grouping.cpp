#include "mitigation/grouping.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include "community/json_reader.h"
#include "community/literal_reader.h"
#include "community/text.h"

namespace velmora {

std::size_t GroupedMitigations::index_of(std::string_view subsystem) {
    auto [it, inserted] = index_.try_emplace(std::string(subsystem), subsystems_.size());
    if (inserted) {
        subsystems_.push_back({std::string(subsystem), {}});
        seen_.emplace_back();
    }
    return it->second;
}

const std::vector<std::string>* GroupedMitigations::find(std::string_view subsystem) const {
    const auto it = index_.find(std::string(subsystem));
    return it == index_.end() ? nullptr : &subsystems_[it->second].mitigations;
}

std::vector<std::string> GroupedMitigations::keys() const {
    std::vector<std::string> names;
    names.reserve(subsystems_.size());
    for (const auto& subsystem : subsystems_)
        names.push_back(subsystem.name);
    return names;
}

void GroupedMitigations::add(std::string_view subsystem, std::string_view mitigation) {
    if (subsystem.empty() || mitigation.empty()) return;
    const std::size_t i = index_of(subsystem);
    if (seen_[i].emplace(mitigation).second) subsystems_[i].mitigations.emplace_back(mitigation);
}

void GroupedMitigations::add_subsystem(std::string_view subsystem) {
    if (!subsystem.empty()) index_of(subsystem);
}

namespace {

// Calls visit for every element of a value that is not itself a list, nested lists flattened in
// order; a value that is not a list is its own only element. Iterative, so depth costs no stack.
template <typename Visit> void for_each_leaf(const Value& value, Visit&& visit) {
    if (!value.is_sequence()) {
        visit(value);
        return;
    }
    std::vector<std::pair<const std::vector<Value>*, std::size_t>> stack{{&value.items(), 0}};
    while (!stack.empty()) {
        auto& [items, next] = stack.back();
        if (next == items->size()) {
            stack.pop_back();
            continue;
        }
        const Value& item = (*items)[next++];
        if (item.is_sequence())
            stack.emplace_back(&item.items(), 0);
        else
            visit(item);
    }
}

// The trimmed text form of a single value; none for null, the missing number, an empty map and
// blank texts.
std::optional<std::string> leaf_text(const Value& value) {
    if (value.is_null_like() || (value.is_map() && value.entries().empty())) return std::nullopt;
    if (value.is_text()) {
        const std::string_view trimmed = trim(value.as_text());
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    std::string text = to_text(value);
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Absent, null, false, zero, an empty text, list or map are not given; a text of spaces is.
bool is_given(const Value* value) {
    if (!value || value->is_null_like()) return false;
    switch (value->kind()) {
    case Value::Kind::Bool:
        return value->as_bool();
    case Value::Kind::Int:
    case Value::Kind::Double:
        return value->as_number() != 0;
    case Value::Kind::Text:
        return !value->as_text().empty();
    case Value::Kind::Map:
        return !value->entries().empty();
    default:
        return !value->is_sequence() || !value->items().empty();
    }
}

const Value* first_given(const Value& record, std::initializer_list<std::string_view> fields) {
    for (std::string_view field : fields) {
        const Value* value = record.find(field);
        if (is_given(value)) return value;
    }
    return nullptr;
}

std::string_view subsystem_or_general(std::string_view text) {
    const std::string_view trimmed = trim(text);
    return trimmed.empty() ? kGeneralSubsystem : trimmed;
}

void add_semicolon_pieces(GroupedMitigations& grouped, std::string_view subsystem,
                          std::string_view mitigation) {
    for (std::string_view piece : split_semicolons(mitigation))
        grouped.add(subsystem, piece);
}

// One text such as "Transformers:: m1; m2", "Transformers: m1, m2" or "m1". The "::" form is
// looked for first, so "a: b:: c" files c under "a: b"; it cuts at ";" only, the ":" form also
// at separator commas.
void add_text_element(GroupedMitigations& grouped, std::string_view text) {
    const std::string_view s = trim(text);
    if (s.empty()) return;
    if (const auto pos = s.find("::"); pos != std::string_view::npos) {
        add_semicolon_pieces(grouped, subsystem_or_general(s.substr(0, pos)), s.substr(pos + 2));
    } else if (const auto colon = s.find(':'); colon != std::string_view::npos) {
        const std::string_view subsystem = subsystem_or_general(s.substr(0, colon));
        for (std::string_view piece : split_semicolons_and_commas(s.substr(colon + 1)))
            grouped.add(subsystem, piece);
    } else {
        grouped.add(kGeneralSubsystem, s);
    }
}

void add_text_element(GroupedMitigations& grouped, const Value& element) {
    if (auto text = leaf_text(element)) add_text_element(grouped, *text);
}

// The subsystem names a subsystem value stands for: its trimmed text form, each item's for a
// list, and "General" when that leaves none.
std::vector<std::string> subsystem_names(const Value& subsystem) {
    std::vector<std::string> names;
    for_each_leaf(subsystem, [&](const Value& item) {
        if (auto name = leaf_text(item)) names.push_back(std::move(*name));
    });
    if (names.empty()) names.emplace_back(kGeneralSubsystem);
    return names;
}

void add_record(GroupedMitigations& grouped, const Value& record) {
    const Value* subsystem = first_given(record, {"subsystem", "Subsystem", "system", "System"});
    const Value* mitigation =
        first_given(record, {"mitigations", "mitigation", "Mitigations", "Mitigation"});
    if (!mitigation) mitigation = record.find("Mitigation");
    add_pair(grouped, subsystem ? *subsystem : Value(), mitigation ? *mitigation : Value());
}

// A text is read as JSON, else as relaxed literal notation, else kept as it stands (trimmed).
Value parse_mitigation_text(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return Value::text("");
    if (JsonResult json = read_json(trimmed); json.ok()) return std::move(json.value);
    if (std::optional<Value> literal = read_literal(trimmed)) return std::move(*literal);
    return Value::text(std::string(trimmed));
}

// Cuts text at the given byte positions, trims the pieces and drops blank ones.
std::vector<std::string_view> pieces_between(std::string_view text,
                                             const std::vector<std::size_t>& cuts) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    auto keep = [&](std::size_t end) {
        const std::string_view piece = trim(text.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(piece);
    };
    for (std::size_t cut : cuts) {
        keep(cut);
        start = cut + 1;
    }
    keep(text.size());
    return pieces;
}

} // namespace

std::vector<std::string> mitigation_texts(const Value& value) {
    std::vector<std::string> texts;
    for_each_leaf(value, [&](const Value& item) {
        if (auto text = leaf_text(item)) texts.push_back(std::move(*text));
    });
    return texts;
}

void add_pair(GroupedMitigations& grouped, const Value& subsystem, const Value& mitigation) {
    const std::vector<std::string> texts = mitigation_texts(mitigation);
    if (texts.empty()) return;
    const std::vector<std::string> names = subsystem_names(subsystem);
    for (const std::string& text : texts)
        for (std::string_view piece : split_semicolons(text))
            for (const std::string& name : names)
                grouped.add(name, piece);
}

std::vector<std::string_view> split_semicolons(std::string_view text) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ';') cuts.push_back(i);
    return pieces_between(text, cuts);
}

std::vector<std::string_view> split_semicolons_and_commas(std::string_view text) {
    // Walking backwards tells at each comma whether the next parenthesis character is ")", in one
    // pass however many commas the text holds. The bytes tested are ASCII, so UTF-8 is safe.
    std::vector<std::size_t> cuts;
    bool closing_parenthesis_ahead = false;
    for (std::size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c == ')')
            closing_parenthesis_ahead = true;
        else if (c == '(')
            closing_parenthesis_ahead = false;
        else if (c == ';' || (c == ',' && !closing_parenthesis_ahead))
            cuts.push_back(i);
    }
    std::reverse(cuts.begin(), cuts.end());
    return pieces_between(text, cuts);
}

GroupedMitigations group_mitigations(const Value& mits_obj) {
    GroupedMitigations grouped;
    const Value input = mits_obj.is_text() ? parse_mitigation_text(mits_obj.as_text()) : mits_obj;
    if (input.is_null_like()) return grouped;
    if (input.is_map()) {
        for (const auto& [key, value] : input.entries()) {
            const std::optional<std::string> subsystem = leaf_text(key);
            if (subsystem) add_pair(grouped, Value::text(*subsystem), value);
        }
    } else if (input.is_sequence()) {
        for_each_leaf(input, [&](const Value& element) {
            if (element.is_map())
                add_record(grouped, element);
            else
                add_text_element(grouped, element);
        });
    } else {
        add_text_element(grouped, input);
    }
    return grouped;
}

} // namespace velmora
