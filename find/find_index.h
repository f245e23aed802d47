#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "community/community_table.h"
#include "filter/filter_view.h"

namespace velmora {

// The completion list shows at most this many suggestions.
inline constexpr std::size_t kMaxFindSuggestions = 50;

// Keys and typed texts are matched on at most their first this many bytes (cut at a character):
// far more than anyone types, and a name of any length then costs the index no more than this.
inline constexpr std::size_t kMatchedKeyBytes = 256;

// What a suggestion selects.
enum class FindKind { State, County, Zip, Tract };

// One place the Find dialog can suggest, with the selector texts that choosing it sets: the
// State (empty for a ZIP that lies in several states), the County (a county's own, a ZIP's when
// it lies in one county, a tract's; empty otherwise), a ZIP's code, a tract's code.
struct FindSuggestion {
    FindKind kind;
    PlaceChoice place;
    std::string label; // the line of the completion list, e.g. "County: Autauga County, Alabama"

    friend bool operator==(const FindSuggestion& a, const FindSuggestion& b) {
        return a.kind == b.kind && a.place == b.place && a.label == b.label;
    }
};

// A text for loose matching: the label normalization (community/norm_label.h: white space
// collapsed, full case folding), then accents removed (canonical decomposition, combining marks
// dropped), so "RÍO  Grande" and "rio grande" have the same key.
std::string find_key(std::string_view text);

// An index of the places of a community table: every tract by its FIPS code, every ZIP code,
// every county as "County, State" and every state. A typed text matches the start of a place's
// key, or, for counties and states, the start of one of its words ("angeles" finds "Los Angeles
// County, California"), case and accents aside. Tracts and ZIP codes match from their first
// digit only. Building it takes time and memory linear in the text of the names.
class FindIndex {
  public:
    FindIndex() = default;
    explicit FindIndex(const CommunityTable& table);

    // At most `limit` places for a typed text, best first: matches at the start before matches
    // at a later word, then states, counties, ZIP codes and tracts, then in key order. Nothing
    // for a blank text.
    std::vector<FindSuggestion> suggest(std::string_view typed,
                                        std::size_t limit = kMaxFindSuggestions) const;

    // Number of places indexed.
    std::size_t size() const { return entries_.size(); }

  private:
    // Where a key begins in key_text_ and whose it is: the whole key of a place, or the rest of
    // it from a later word. Keys are views, so a name of many words costs one copy of its text.
    struct Key {
        std::uint32_t begin;
        std::uint32_t entry;
    };
    static constexpr std::size_t kKinds = 4;

    void add(FindSuggestion entry, const std::string& matched_text, bool match_words);
    std::string_view text_of(const Key& key) const;
    void sort_keys();

    std::vector<FindSuggestion> entries_;
    std::string key_text_;                            // the keys of all places, one after another
    std::vector<std::uint32_t> key_end_;              // by entry: where its key ends in key_text_
    std::array<std::vector<Key>, kKinds> whole_keys_; // by kind: the key of each place
    std::array<std::vector<Key>, kKinds> word_keys_;  // by kind: the key from each later word
};

} // namespace velmora
