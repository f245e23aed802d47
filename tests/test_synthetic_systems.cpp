// Label normalization, the subsystem-to-system table and the hazard's subsystem and system lists.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "community/json_reader.h"
#include "community/regular_file.h"
#include "mitigation/synthetic_systems.h"

namespace velmora {
namespace {

// UTF-8 of one code point.
std::string utf8(char32_t c) {
    // Picks the UTF-8 length by range: one byte below 0x80, two below 0x800, and three otherwise.
    // Every code point these tests pass is below 0x10000, so three bytes always suffice here.
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // Example: U+00A0 gives 0xC0 | (0xA0 >> 6) = 0xC2, then 0x80 | (0xA0 & 0x3F) = 0xA0, so
        // the bytes are C2 A0.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        // Example: U+3000 gives 0xE0 | 0x3 = 0xE3, then 0x80 | (0xC0 & 0x3F) = 0x80, then 0x80 |
        // 0x00 = 0x80, so the bytes are E3 80 80.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(NormLabel, EveryWhiteSpaceCharacterCollapses) {
    // These single code points, plus the three ranges appended below, form the set this test
    // requires norm_label to treat as white space.
    std::vector<char32_t> spaces = {0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c = 0x09; c <= 0x0D; ++c)
        spaces.push_back(c);
    for (char32_t c = 0x1C; c <= 0x20; ++c)
        spaces.push_back(c);
    for (char32_t c = 0x2000; c <= 0x200A; ++c)
        spaces.push_back(c);
    for (char32_t c : spaces) {
        const std::string s = utf8(c);
        // A leading run, a trailing run and a doubled run of the same character must each drop
        // away or fold to one ASCII space, and the letters must be lower-cased. The code point in
        // hex names the failing case.
        EXPECT_EQ(norm_label(s + "Power" + s + s + "Delivery" + s), "power delivery")
            << std::hex << std::uint32_t(c);
    }
}

TEST(NormLabel, OtherInvisibleCharactersStay) {
    // None of these code points may count as white space, so the label must come back byte for
    // byte unchanged.
    for (char32_t c : {0x200B, 0x180E, 0xFEFF, 0x2060}) {
        const std::string label = "a" + utf8(c) + "b";
        EXPECT_EQ(norm_label(label), label) << std::hex << std::uint32_t(c);
    }
}

TEST(NormLabel, CasesAndValues) {
    // norm_label takes any Value. Null and NaN give the empty string. Text is fully case-folded (ß
    // to ss, every sigma to σ, the ﬁ ligature to fi) and its spaces collapsed. Integers and floats
    // stay distinct ("5" against "2.0"). Lists print with brackets, quoted lower-case items and
    // none for null.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value(), ""},
        {Value::number(std::nan("")), ""},
        {Value::text(" \t\n "), ""},
        {Value::text("Straße"), "strasse"},
        {Value::text("STRASSE"), "strasse"},
        {Value::text("ΣΑΣ ὈΔΥΣΣΕΎΣ"), "σασ ὀδυσσεύσ"},
        {Value::text("Power\u00a0Delivery"), "power delivery"},
        {Value::text("ÉNERGIE"), "énergie"},
        {Value::text("ﬁre"), "fire"},
        {Value::integer(5), "5"},
        {Value::number(2), "2.0"},
        {Value::boolean(true), "true"},
        {Value::list({Value::text("A"), Value()}), "['a', none]"},
    };
    // to_text(value) puts the input that failed into the message.
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(norm_label(value), expected) << to_text(value);
}

TEST(NormLabel, Idempotent) {
    // These cover labels whose folding changes their length or form (İ, ΐ, Ǆ, ß, ẞ) and an invalid
    // byte. A second pass over an already normalized label must change nothing.
    for (std::string_view label :
         {"  SOLAR  PV\u3000Systems ", "Straße", "İstanbul", "ΐ", "Ǆ", "ß\u00a0ẞ", "a\xff b"}) {
        const std::string once = norm_label(label);
        EXPECT_EQ(norm_label(once), once) << label;
    }
}

TEST(NormLabel, InvalidUtf8BecomesReplacementCharacters) {
    // The lone 0xFF byte becomes U+FFFD (bytes EF BF BD), while the surrounding letters are still
    // lower-cased and the space kept.
    EXPECT_EQ(norm_label(std::string_view("A\xff B")), "a\xef\xbf\xbd b");
}

TEST(AssetToSystem, OddSpellings) {
    // After normalization the match is exact. Extra, odd or Unicode spaces and any case are
    // tolerated. Punctuation ("Solar-PV", "Transformers."), a name missing from the table
    // ("Battery Storage", "General") and the empty string all fall to kOtherSystem.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"  SOLAR  PV Systems ", kEnergyGenerationAndStorageAssets},
        {"BESS", kEnergyGenerationAndStorageAssets},
        {"Battery\u00a0Energy\tStorage  Systems", kEnergyGenerationAndStorageAssets},
        {"Transformer", kPowerDelivery},
        {"Transformers", kPowerDelivery},
        {"SWITCHGEAR\u3000", kPowerDelivery},
        {"Control Systems", kSensingControlsAndCommunication},
        {"communications", kSensingControlsAndCommunication},
        {"Battery Storage", kOtherSystem},
        {"General", kOtherSystem},
        {"Solar-PV", kOtherSystem},
        {"Transformers.", kOtherSystem},
        {"", kOtherSystem},
    };
    for (const auto& [name, system] : cases)
        EXPECT_EQ(asset_to_system(name), system) << name;
}

TEST(AssetToSystem, EveryTableNameInCapitalsWithWideSpaces) {
    // Each table name gets a leading no-break space, doubled spaces and upper-case letters.
    // Normalization must undo all three, so every entry still maps to its own system.
    for (const auto& [name, system] : SUBSYSTEM_SYSTEMS) {
        std::string odd = "\u00a0";
        for (char c : name)
            odd += c == ' ' ? std::string("  ") : std::string(1, char(std::toupper(c)));
        EXPECT_EQ(asset_to_system(odd), system) << odd;
    }
}

// The alias table as the product defines it, written out here rather than taken from the
// program.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> kAliasTable = {
    {"Energy Generation and Storage Assets",
     {"chp", "chp systems", "combined heat and power systems", "pv", "solar pv", "pv systems",
      "solar pv systems", "solar photovoltaic systems", "wind turbine", "wind turbines", "bess",
      "besss", "batteries", "battery storage system", "battery storage systems",
      "battery energy storage system", "battery energy storage systems"}},
    {"Power Delivery",
     {"underground cable", "underground cables", "overhead power line", "overhead power lines",
      "transformer", "transformers", "switchgear", "capacitor", "capacitors", "breaker", "breakers",
      "disconnect", "disconnects"}},
    {"Sensing, Controls, and Communication",
     {"sensor", "sensors", "control system", "control systems", "communication", "communications"}},
    // The names of the shipped knowledge base that the first 36 lack.
    {"Energy Generation and Storage Assets", {"hydroelectric generation"}},
    {"Power Delivery", {"substations", "poles and structures", "fuel supply"}},
};

// Each written alias must map through asset_to_system to its system. The collected pairs must then
// equal SUBSYSTEM_SYSTEMS exactly, so an alias added, dropped or moved in either place fails.
TEST(AssetToSystem, TheWrittenAliasTableAndNothingElse) {
    std::set<std::pair<std::string_view, std::string_view>> written;
    for (const auto& [system, names] : kAliasTable) {
        for (std::string_view name : names) {
            written.emplace(name, system);
            EXPECT_EQ(asset_to_system(name), system) << name;
        }
    }
    // The first three groups hold 17 + 13 + 6 = 36 names, and the last two add 1 + 3, giving 40. A
    // duplicated pair would merge in the set and lower the count.
    EXPECT_EQ(written.size(), 40u);
    const std::set<std::pair<std::string_view, std::string_view>> program(SUBSYSTEM_SYSTEMS.begin(),
                                                                          SUBSYSTEM_SYSTEMS.end());
    // Set comparison ignores the table's order. A name filed under two systems would still show
    // up, as an extra pair.
    EXPECT_EQ(program, written);

    // Near misses of the table's names are "Other".
    for (std::string_view name :
         {"solar photovoltaic system", "pv system", "combined heat and power system", "chps",
          "wind", "battery", "battery energy storage", "cable", "overhead line", "capacitor bank",
          "control", "sensing", "communications system", "Other", "General"})
        EXPECT_EQ(asset_to_system(name), "Other") << name;
}

// The system each section of the shipped knowledge base stands for, by the section's name.
const std::map<std::string_view, std::string_view> kKnowledgeBaseSections = {
    {"Power Delivery", kPowerDelivery},
    {"Distribution System", kPowerDelivery},
    {"Grid", kPowerDelivery},
    {"Energy Generation and Storage Assets", kEnergyGenerationAndStorageAssets},
    {"Generation and Storage", kEnergyGenerationAndStorageAssets},
    {"Other Generation", kEnergyGenerationAndStorageAssets},
    {"Sensing, Controls, and Communication", kSensingControlsAndCommunication},
    {"Controls and Communications", kSensingControlsAndCommunication},
};
// The sections that hold a hazard's own mitigations, with or without subsystem names.
const std::set<std::string_view> kOwnMitigationSections = {"mitigations", "mitigation",
                                                           "infrastructure"};

// Each hazard maps section names to maps of subsystem names. A section found in
// kKnowledgeBaseSections fixes the system every subsystem under it must map to. Any other section
// must be one of the own-mitigation sections.
TEST(AssetToSystem, EverySubsystemOfTheShippedKnowledgeBaseHasTheSystemItIsFiledUnder) {
    const JsonResult knowledge_base = read_json(read_whole_file(VELMORA_KNOWLEDGE_BASE));
    ASSERT_TRUE(knowledge_base.ok()) << knowledge_base.error;
    ASSERT_TRUE(knowledge_base.value.is_map());
    // Keying by normalized name lets spellings that differ only in case or spacing share one
    // entry. emplace keeps the system seen first.
    std::map<std::string, std::string_view> filed; // normalized subsystem name → its system
    for (const auto& [hazard_key, sections] : knowledge_base.value.entries()) {
        const std::string& hazard = hazard_key.as_text();
        ASSERT_TRUE(sections.is_map()) << hazard;
        for (const auto& [section_key, subsystems] : sections.entries()) {
            const std::string& section = section_key.as_text();
            const auto system = kKnowledgeBaseSections.find(section);
            if (system == kKnowledgeBaseSections.end()) {
                // An unlisted section is reported without stopping the walk, and its contents are
                // skipped.
                EXPECT_TRUE(kOwnMitigationSections.count(section)) << hazard << ": " << section;
                continue;
            }
            ASSERT_TRUE(subsystems.is_map()) << hazard << ": " << section;
            for (const auto& [name_key, mitigations] : subsystems.entries()) {
                const std::string& name = name_key.as_text();
                EXPECT_EQ(asset_to_system(name), system->second) << hazard << ": " << name;
                filed.emplace(norm_label(std::string_view(name)), system->second);
            }
        }
    }
    // More than 20 distinct filed names guards against a knowledge base that parses but files
    // almost nothing.
    ASSERT_GT(filed.size(), 20u);
    // Subsystems named in a hazard's own mitigations are known too, as their sections file them.
    const HazardTable no_table;
    const LogFn log = [](LogParts) {};
    std::size_t named = 0;
    for (const auto& [hazard_key, sections] : knowledge_base.value.entries()) {
        const std::string& hazard = hazard_key.as_text();
        for (const std::string& name :
             assets_for_hazard(hazard, knowledge_base.value, no_table, log)) {
            // "General" is what a mitigation without a "Subsystem:" prefix yields, as the Hail
            // fixture shows. No section files it, so it is skipped.
            if (name == "General") continue;
            ++named;
            const auto system = filed.find(norm_label(std::string_view(name)));
            ASSERT_NE(system, filed.end()) << hazard << ": " << name << " is filed nowhere";
            EXPECT_EQ(asset_to_system(name), system->second) << hazard << ": " << name;
        }
    }
    // named counts every occurrence over all hazards, while filed counts distinct names. Passing
    // therefore needs subsystem names to recur across hazards.
    EXPECT_GT(named, filed.size());
}

// One hazard, Hail, whose mitigations are "Subsystem: text" strings plus one note without a colon.
class HazardSystems : public ::testing::Test {
  protected:
    void SetUp() override {
        ontology_ = read_json(R"({"Hail": {"mitigations": [
            "Transformers: t1", "General note", "Sensors: s1", "Batteries: b1", "Poles: p1",
            "Switchgear: w1"]}})")
                        .value;
    }
    Value ontology_;
    HazardTable table_;
    // The logger discards every message, so the tests check only returned values.
    LogFn log_ = [](LogParts) {};
};

TEST_F(HazardSystems, SubsystemsAndSystemsInOrder) {
    // "Hail (97)" still finds Hail. Subsystems come back in mitigation order, and the colon-less
    // note becomes "General".
    EXPECT_EQ(assets_for_hazard("Hail (97)", ontology_, table_, log_),
              (std::vector<std::string>{"Transformers", "General", "Sensors", "Batteries", "Poles",
                                        "Switchgear"}));
    // Systems are deduplicated keeping first appearance. Transformers gives Power Delivery,
    // General gives Other, Sensors gives Sensing, and Batteries gives Energy Generation. Poles
    // (only "poles and structures" is in the table) is Other again and Switchgear is Power
    // Delivery again, so both add nothing.
    EXPECT_EQ(systems_for_hazard_synthetic("Hail", ontology_, table_, log_),
              (std::vector<std::string>{std::string(kPowerDelivery), std::string(kOtherSystem),
                                        std::string(kSensingControlsAndCommunication),
                                        std::string(kEnergyGenerationAndStorageAssets)}));
}

TEST_F(HazardSystems, SubsystemsOfChosenSystems) {
    // An empty set means no filter. Otherwise a subsystem is kept when the normalized label of its
    // system is in the set, still in mitigation order.
    const std::vector<std::pair<NormLabelSet, std::vector<std::string>>> cases = {
        {{}, {"Transformers", "General", "Sensors", "Batteries", "Poles", "Switchgear"}},
        {{"other"}, {"General", "Poles"}},
        {{"power delivery", "sensing, controls, and communication"},
         {"Transformers", "Sensors", "Switchgear"}},
        {{"Power Delivery"}, {}}, // the set holds normalized labels only
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(assets_for_hazard_and_systems("Hail", chosen, ontology_, table_, log_), expected);
}

TEST_F(HazardSystems, HazardWithoutMitigationsHasNone) {
    // A hazard missing from the ontology gives empty results from all three functions rather than
    // failing.
    EXPECT_TRUE(assets_for_hazard("Volcano", ontology_, table_, log_).empty());
    EXPECT_TRUE(systems_for_hazard_synthetic("Volcano", ontology_, table_, log_).empty());
    EXPECT_TRUE(
        assets_for_hazard_and_systems("Volcano", {"other"}, ontology_, table_, log_).empty());
}

} // namespace
} // namespace velmora
