#include "find/find_index.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "community/norm_label.h"
#include "filter/filters.h"

namespace velmora {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text without combining marks after canonical decomposition: "í" becomes "i".
std::string without_accents(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("no Unicode decomposition data");
    const icu::UnicodeString decomposed =
        nfd->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) throw std::runtime_error("Unicode decomposition failed");
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The first `bytes` bytes of a UTF-8 text, cut back to the start of a character.
std::string_view first_bytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The part of a key that is matched. A typed text equal to a key's start over that length is
// cut at the same place.
std::string_view matched_part(std::string_view key) {
    return first_bytes(key, kMatchedKeyBytes);
}

// Folding a name is the one step of the index that reads all of it: a name is folded only as far
// as its key can reach, with room for white space that folding collapses.
std::string_view foldable_part(std::string_view name) {
    return first_bytes(name, 4 * kMatchedKeyBytes);
}

// Where a later word of a key begins: after a space, a hyphen, a slash or an opening parenthesis.
bool starts_word(std::string_view key, std::size_t i) {
    const char before = key[i - 1];
    return key[i] != ' ' && (before == ' ' || before == '-' || before == '/' || before == '(');
}

std::string cell_text(const Column* column, std::uint32_t row) {
    return column && !column->is_null(row) ? column->text_form(row) : std::string();
}

// "Autauga County, Alabama", leaving out an empty part.
std::string place_text(const std::string& county, const std::string& state) {
    if (county.empty()) return state;
    return state.empty() ? county : county + ", " + state;
}

std::string with_place(std::string label, const std::string& place) {
    return place.empty() ? label : label + " (" + place + ")";
}

using Place = std::pair<std::string, std::string>; // state, county

} // namespace

std::string find_key(std::string_view text) {
    // Codes, the most of the keys, are their own keys.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(text);
    const std::string folded = norm_label(text);
    return is_ascii(folded) ? folded : without_accents(folded);
}

FindIndex::FindIndex(const CommunityTable& table) {
    const Column* states = table.column("STATE");
    const Column* counties = table.column("COUNTY");
    const Column* tracts = table.column("TRACTFIPS");
    const Column* zips = table.column("ZCTA5CE20");

    // Each distinct place once, numbered; codes refer to the place of their row by number, so the
    // pass over the rows keeps no text of its own but the codes.
    std::map<Place, std::uint32_t> place_numbers;
    std::vector<std::pair<std::string, std::uint32_t>> zip_places, tract_places;
    for (std::size_t i = 0; i < table.row_count(); ++i) {
        const std::uint32_t row = table.storage_row(i);
        Place place{cell_text(states, row), cell_text(counties, row)};
        const std::uint32_t number =
            place_numbers.emplace(std::move(place), std::uint32_t(place_numbers.size()))
                .first->second;
        if (zips)
            for_each_zip_code(*zips, row, [&](std::string zip) {
                if (!zip.empty()) zip_places.emplace_back(std::move(zip), number);
            });
        if (std::string fips = cell_text(tracts, row); !fips.empty())
            tract_places.emplace_back(std::move(fips), number);
    }
    std::vector<const Place*> places(place_numbers.size());
    for (const auto& [place, number] : place_numbers)
        places[number] = &place;
    std::sort(zip_places.begin(), zip_places.end());
    zip_places.erase(std::unique(zip_places.begin(), zip_places.end()), zip_places.end());
    // Each tract once, with the place of its first row.
    std::stable_sort(tract_places.begin(), tract_places.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    tract_places.erase(std::unique(tract_places.begin(), tract_places.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       tract_places.end());

    std::set<std::string> state_names;
    for (const auto& [place, number] : place_numbers)
        if (!place.first.empty()) state_names.insert(place.first);
    for (const std::string& state : state_names)
        add({FindKind::State, {state, "", "", ""}, "State: " + state}, state, true);
    for (const auto& [place, number] : place_numbers) {
        const auto& [state, county] = place;
        if (county.empty()) continue;
        const std::string shown = place_text(county, state);
        add({FindKind::County, {state, county, "", ""}, "County: " + shown}, shown, true);
    }
    for (auto zip = zip_places.begin(); zip != zip_places.end();) {
        const auto end = std::find_if(zip, zip_places.end(),
                                      [&](const auto& pair) { return pair.first != zip->first; });
        const Place& first = *places[zip->second];
        const bool one_state = std::all_of(
            zip, end, [&](const auto& pair) { return places[pair.second]->first == first.first; });
        const std::string county = end - zip == 1 ? first.second : "";
        const std::string shown =
            one_state ? place_text(county, first.first) : std::string("several states");
        add({FindKind::Zip,
             {one_state ? first.first : "", county, zip->first, ""},
             with_place("ZIP: " + zip->first, shown)},
            zip->first, false);
        zip = end;
    }
    for (const auto& [fips, number] : tract_places) {
        const auto& [state, county] = *places[number];
        add({FindKind::Tract,
             {state, county, "", fips},
             with_place("Tract: " + fips, place_text(county, state))},
            fips, false);
    }
    sort_keys();
}

void FindIndex::add(FindSuggestion entry, const std::string& matched_text, bool match_words) {
    const auto number = std::uint32_t(entries_.size());
    const std::size_t kind = std::size_t(entry.kind);
    const std::string folded = find_key(foldable_part(matched_text));
    const std::string_view key = matched_part(folded);
    if (key_text_.size() + key.size() > UINT32_MAX)
        throw std::length_error("too many places for the find index");
    const auto begin = std::uint32_t(key_text_.size());
    key_text_ += key;
    key_end_.push_back(std::uint32_t(key_text_.size()));
    whole_keys_[kind].push_back({begin, number});
    if (match_words)
        for (std::size_t i = 1; i < key.size(); ++i)
            if (starts_word(key, i)) word_keys_[kind].push_back({std::uint32_t(begin + i), number});
    entries_.push_back(std::move(entry));
}

std::string_view FindIndex::text_of(const Key& key) const {
    return std::string_view(key_text_).substr(key.begin, key_end_[key.entry] - key.begin);
}

void FindIndex::sort_keys() {
    const auto before = [this](const Key& a, const Key& b) {
        const std::string_view ta = text_of(a), tb = text_of(b);
        return ta < tb || (ta == tb && a.entry < b.entry);
    };
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        std::sort(whole_keys_[kind].begin(), whole_keys_[kind].end(), before);
        std::sort(word_keys_[kind].begin(), word_keys_[kind].end(), before);
    }
}

std::vector<FindSuggestion> FindIndex::suggest(std::string_view typed, std::size_t limit) const {
    const std::string folded = find_key(foldable_part(typed));
    const std::string_view query = matched_part(folded);
    std::vector<FindSuggestion> found;
    if (query.empty()) return found;
    // A place whose name and a later word both match is suggested once, where it comes first.
    std::vector<std::uint32_t> taken;
    auto take_matches = [&](const std::vector<Key>& keys) {
        auto it = std::lower_bound(
            keys.begin(), keys.end(), query,
            [this](const Key& key, std::string_view q) { return text_of(key) < q; });
        for (; it != keys.end() && found.size() < limit && starts_with(text_of(*it), query); ++it) {
            if (std::find(taken.begin(), taken.end(), it->entry) != taken.end()) continue;
            taken.push_back(it->entry);
            found.push_back(entries_[it->entry]);
        }
    };
    for (const std::vector<Key>& keys : whole_keys_)
        take_matches(keys);
    for (const std::vector<Key>& keys : word_keys_)
        take_matches(keys);
    return found;
}

} // namespace velmora
