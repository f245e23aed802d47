#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "community/community_table.h"

namespace velmora {

// The completion list shows at most this many suggestions.
inline constexpr std::size_t kMaxFindSuggestions = 50;

// Keys and typed texts are matched on at most their first this many bytes (cut at a character):
// far more than anyone types, and a name of any length then costs the index no more than this.
inline constexpr std::size_t kMatchedKeyBytes = 256;

// What a suggestion selects.
enum class FindKind { State, County, Zip, Tract };

// One place the Find dialog can choose, with the selector texts that choosing it sets.
struct FindEntry {
    FindKind kind;
    std::string state;  // the State to choose; empty for a ZIP that lies in several states
    std::string county; // the County to choose: a county's own, a ZIP's when it lies in one
                        // county, a tract's; empty otherwise
    std::string zip;    // a ZIP entry's code
    std::string tract;  // a tract entry's code
    std::string label;  // the line of the completion list, e.g. "County: Autauga County, Alabama"

    friend bool operator==(const FindEntry& a, const FindEntry& b) {
        return a.kind == b.kind && a.state == b.state && a.county == b.county && a.zip == b.zip &&
               a.tract == b.tract && a.label == b.label;
    }
};

// A text for loose matching: the label normalization of the mitigation tables (white space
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
    std::vector<FindEntry> suggest(std::string_view typed,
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

    void add(FindEntry entry, const std::string& matched_text, bool match_words);
    std::string_view text_of(const Key& key) const;
    void sort_keys();

    std::vector<FindEntry> entries_;
    std::string key_text_;                            // the keys of all places, one after another
    std::vector<std::uint32_t> key_end_;              // by entry: where its key ends in key_text_
    std::array<std::vector<Key>, kKinds> whole_keys_; // by kind: the key of each place
    std::array<std::vector<Key>, kKinds> word_keys_;  // by kind: the key from each later word
};

} // namespace velmora
