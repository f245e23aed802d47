#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "community/value.h"

namespace velmora {

// Subsystem → its distinct mitigations. Subsystems keep the order in which they were first
// added, and each list the order in which its texts were first met; a repeated text is dropped
// in constant time, so large cells group in a single pass.
class GroupedMitigations {
  public:
    struct Subsystem {
        std::string name;
        std::vector<std::string> mitigations;
        friend bool operator==(const Subsystem& a, const Subsystem& b) {
            return a.name == b.name && a.mitigations == b.mitigations;
        }
    };
    using const_iterator = std::vector<Subsystem>::const_iterator;

    const_iterator begin() const { return subsystems_.begin(); }
    const_iterator end() const { return subsystems_.end(); }
    std::size_t size() const { return subsystems_.size(); }
    bool empty() const { return subsystems_.empty(); }

    // The mitigations filed under a subsystem (exact name), or nullptr.
    const std::vector<std::string>* find(std::string_view subsystem) const;
    // The subsystem names, in order.
    std::vector<std::string> keys() const;

    // Files a mitigation under a subsystem unless its list already holds that text. A subsystem
    // enters with its first mitigation. Both are taken as given (callers trim them); an empty
    // name or text adds nothing.
    void add(std::string_view subsystem, std::string_view mitigation);
    // Gives a subsystem an entry even when no mitigation follows; the per-system shape of the
    // knowledge base can name subsystems with an empty list.
    void add_subsystem(std::string_view subsystem);

    friend bool operator==(const GroupedMitigations& a, const GroupedMitigations& b) {
        return a.subsystems_ == b.subsystems_;
    }
    friend bool operator!=(const GroupedMitigations& a, const GroupedMitigations& b) {
        return !(a == b);
    }

  private:
    std::size_t index_of(std::string_view subsystem);

    std::vector<Subsystem> subsystems_;
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::unordered_set<std::string>> seen_; // parallel to subsystems_
};

// The subsystem of mitigations that name none.
inline constexpr std::string_view kGeneralSubsystem = "General";

// Groups mitigations given in any accepted shape: a text (read as JSON, else as relaxed literal
// notation, else taken as it stands), a map of subsystem to mitigations, a list of records or of
// texts such as "Transformers:: m1; m2" or "Transformers: m1, m2", or a single number or truth
// value. Unusable input gives the empty map; it never throws but for lack of memory.
GroupedMitigations group_mitigations(const Value& mits_obj);

// Files a mitigation value under a subsystem value: the subsystem is its trimmed text form
// ("General" when null or blank; a list names several subsystems), the mitigation is cut at ";"
// (a list gives each of its items, nested lists flattened; null adds nothing).
void add_pair(GroupedMitigations& grouped, const Value& subsystem, const Value& mitigation);

// The texts a mitigation value holds, unsplit: its trimmed text form, or for a list that of each
// item, nested lists flattened in order. Null items, blank texts and empty maps give none.
std::vector<std::string> mitigation_texts(const Value& value);

// Cuts at every ";", trims the pieces and drops blank ones.
std::vector<std::string_view> split_semicolons(std::string_view text);
// Cuts at every ";" and at every comma whose next parenthesis character is not ")", so a comma
// inside a closed aside such as "(a, b)" stays; trims the pieces and drops blank ones.
std::vector<std::string_view> split_semicolons_and_commas(std::string_view text);

} // namespace velmora
