// Grouping mitigations by subsystem, and the hazard query over the ontology and the hazard table.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "community/json_reader.h"
#include "mitigation/grouping.h"
#include "mitigation/mitigation_queries.h"
#include "tests/log_recorder.h"

namespace velmora {
namespace {

using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Flattens a grouping into ordered name/mitigations pairs, so one EXPECT_EQ checks both the order
// of the subsystems and the order of the mitigations inside each.
Groups groups_of(const GroupedMitigations& grouped) {
    Groups groups;
    for (const auto& subsystem : grouped)
        groups.emplace_back(subsystem.name, subsystem.mitigations);
    return groups;
}

// On a parse failure this records a non-fatal failure naming the error and the input, then still
// returns whatever value the result holds, so the remaining cases keep running.
Value json(std::string_view text) {
    JsonResult parsed = read_json(text);
    EXPECT_TRUE(parsed.ok()) << parsed.error << " in " << text;
    return parsed.value;
}

// Wraps the string as a text Value without parsing it, so group_mitigations itself decides whether
// the text is JSON, a relaxed literal or plain text.
Value text(std::string s) {
    return Value::text(std::move(s));
}

// An empty expected list means the input groups to nothing at all; name is printed with any
// mismatch so the failing case can be found.
struct GroupingCase {
    const char* name;
    Value input;
    Groups expected;
};

// Every case is checked even after one fails, because EXPECT_EQ does not stop the test.
void expect_groups(const std::vector<GroupingCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(groups_of(group_mitigations(c.input)), c.expected) << c.name;
}

// After a double colon the text is cut at semicolons only; after a single colon it is cut at
// semicolons and at commas outside a closed aside. The double colon is looked for first, so in "a:
// b:: c" the name is "a: b". Repeats keep their first place, and names are compared with case.
TEST(GroupMitigations, TextElements) {
    expect_groups({
        {"double colon before single",
         json(R"(["Transformers:: m1; m2", "Transformers: m2, m3"])"),
         {{"Transformers", {"m1", "m2", "m3"}}}},
        {"double colon cuts at semicolons only",
         text("Switchgear:: m1, m2; m3"),
         {{"Switchgear", {"m1, m2", "m3"}}}},
        {"comma inside a closed aside stays",
         text("Switchgear: m1, m2 (m3, m1); m3"),
         {{"Switchgear", {"m1", "m2 (m3, m1)", "m3"}}}},
        {"double colon found before the first colon", text("a: b:: c"), {{"a: b", {"c"}}}},
        {"leading colon is General", text(": m1, m2"), {{"General", {"m1", "m2"}}}},
        // Found by fuzzing: the JSON reader turned a zero with a large exponent into a huge number.
        {"zero with a large exponent",
         text("{\"Poles\": [0E40, \"Wrap\"]}"),
         {{"Poles", {"0.0", "Wrap"}}}},
        {"bare zero with a large exponent", text("0e40"), {{"General", {"0.0"}}}},
        {"leading double colon is General", text(":: m1, m2; m3"), {{"General", {"m1, m2", "m3"}}}},
        {"no colon is one General mitigation", text("m1, m2"), {{"General", {"m1, m2"}}}},
        {"nothing after the colon", text("Transformers:"), {}},
        {"nothing after the double colon", text("Transformers::  ;  "), {}},
        {"case counts in subsystem names",
         json(R"(["Transformers: m1", "transformers: m1"])"),
         {{"Transformers", {"m1"}}, {"transformers", {"m1"}}}},
        {"repeats dropped, first kept", text("S: m2; m1, m2;m1"), {{"S", {"m2", "m1"}}}},
        {"subsystems in order of first appearance",
         json(R"(["B: m1", "A: m2", "B: m3", "m4"])"),
         {{"B", {"m1", "m3"}}, {"A", {"m2"}}, {"General", {"m4"}}}},
    });
}

// A text is tried as JSON, then as a relaxed literal with single quotes, tuples, sets and None,
// and only then taken as plain text. A JSON string that comes out of this is grouped as it stands
// and never parsed a second time.
TEST(GroupMitigations, TextsAreParsedFirst) {
    expect_groups({
        {"JSON array of plain texts", text(R"( ["m1", "m2", "m1"] )"), {{"General", {"m1", "m2"}}}},
        {"relaxed literal list",
         text("['Transformers: m1', 'Switchgear: m2', 'Transformers: m3']"),
         {{"Transformers", {"m1", "m3"}}, {"Switchgear", {"m2"}}}},
        {"relaxed literal tuple without brackets",
         text("'T: m1', 'S: m2'"),
         {{"T", {"m1"}}, {"S", {"m2"}}}},
        {"relaxed literal set", text("{'T: m1'}"), {{"T", {"m1"}}}},
        {"JSON object",
         text(R"({"T": ["m1"], "S": "m2; m3"})"),
         {{"T", {"m1"}}, {"S", {"m2", "m3"}}}},
        {"quoted JSON text is not parsed again", text(R"("T: m1, m2")"), {{"T", {"m1", "m2"}}}},
        {"quoted literal list text stays a text",
         text(R"("['a', 'b']")"),
         {{"General", {"['a', 'b']"}}}},
        {"JSON null", text("null"), {}},
        {"literal None", text(" None "), {}},
        {"blank text", text("   "), {}},
        {"empty text", text(""), {}},
        {"number text", text("5"), {{"General", {"5"}}}},
        {"double text keeps its text form", text("90.0"), {{"General", {"90.0"}}}},
        {"literal tuple of numbers", text("1, 2, 1"), {{"General", {"1", "2"}}}},
        {"literal map with a number key", text("{1: 'm1'}"), {{"1", {"m1"}}}},
    });
}

// Map keys become trimmed subsystem names, and a blank key drops its values rather than filing
// them under General. A text value is cut at semicolons only, and a colon inside it names no
// subsystem. True and false are written "True" and "False", and a nested map is written in its
// quoted literal form.
TEST(GroupMitigations, MapsOfSubsystems) {
    expect_groups({
        {"one text cut at semicolons",
         json(R"({"Transformers": "m1; m2"})"),
         {{"Transformers", {"m1", "m2"}}}},
        {"single colon inside a map value is not a subsystem",
         json(R"({"T": "a: b, c"})"),
         {{"T", {"a: b, c"}}}},
        {"empty text and null contribute nothing",
         json(R"({"Transformers": "", "Switchgear": null, "Breakers": []})"),
         {}},
        {"blank key is skipped, not General", json(R"({"  ": "m1"})"), {}},
        {"keys trimmed", json(R"({" T ": [" m1 ", "m1"]})"), {{"T", {"m1"}}}},
        {"list items cut at semicolons",
         json(R"({"T": ["m1; m2", "m2; m3"]})"),
         {{"T", {"m1", "m2", "m3"}}}},
        {"numbers and truth values as mitigations",
         json(R"({"T": [3, 2.5, true, false]})"),
         {{"T", {"3", "2.5", "True", "False"}}}},
        {"nested lists flattened",
         json(R"({"T": [["m1", ["m2"]], null, "m1"]})"),
         {{"T", {"m1", "m2"}}}},
        {"a nested map takes its text form",
         json(R"({"T": [{"a": "b"}]})"),
         {{"T", {"{'a': 'b'}"}}}},
        {"an empty nested map holds nothing", json(R"({"T": {}})"), {}},
    });
}

// The subsystem is the first field that is given, in the order subsystem, Subsystem, system,
// System. An empty text, 0 and false count as not given. A text of spaces does count as given, but
// it trims to blank and so becomes General. Mitigations are looked for in the same way:
// mitigations, then Mitigations, then mitigation. When none of these is given, Mitigation is taken
// as it stands, so a 0 there yields "0".
TEST(GroupMitigations, ListsOfRecords) {
    expect_groups({
        {"empty subsystem falls to system",
         json(R"([{"subsystem": "", "system": "Switchgear", "mitigations": ["m1"]}])"),
         {{"Switchgear", {"m1"}}}},
        {"no subsystem field is General",
         json(R"([{"mitigations": ["m1"]}])"),
         {{"General", {"m1"}}}},
        {"field order subsystem, Subsystem, system, System",
         json(R"([{"System": "D", "system": "C", "Subsystem": "B", "mitigation": "m1"}])"),
         {{"B", {"m1"}}}},
        {"a text of spaces is given and then General",
         json(R"([{"subsystem": "  ", "system": "S", "mitigation": "m1"}])"),
         {{"General", {"m1"}}}},
        {"empty mitigations fall to Mitigations",
         json(R"([{"subsystem": "T", "mitigations": [], "Mitigations": ["m1", "m2"]}])"),
         {{"T", {"m1", "m2"}}}},
        {"zero and false are not given",
         json(R"([{"subsystem": 0, "system": "S", "mitigations": false, "mitigation": "m1"}])"),
         {{"S", {"m1"}}}},
        {"nothing given takes what Mitigation holds",
         json(R"([{"subsystem": "T", "mitigations": "", "Mitigation": 0}])"),
         {{"T", {"0"}}}},
        {"record without any mitigation",
         json(R"([{"subsystem": "T"}, {"subsystem": "S",
           "mitigations": null}])"),
         {}},
        {"record text cut at semicolons only",
         json(R"([{"subsystem": "T", "mitigations": "m1, m2; m3"}])"),
         {{"T", {"m1, m2", "m3"}}}},
        {"a list of subsystems files under each",
         json(R"([{"subsystem": ["T", null, "S"], "mitigation": "m1; m2"}])"),
         {{"T", {"m1", "m2"}}, {"S", {"m1", "m2"}}}},
        {"records and texts mixed",
         json(R"(["T: m1", {"subsystem": "T", "mitigations": ["m1",
           "m2"]}, 7, null, true])"),
         {{"T", {"m1", "m2"}}, {"General", {"7", "True"}}}},
        {"nested lists of records flattened",
         json(R"([[{"subsystem": "T", "mitigation": "m1"}, ["S: m2"]]])"),
         {{"T", {"m1"}}, {"S", {"m2"}}}},
    });
}

// A missing value and a NaN group to nothing. An integer prints bare, while a double always prints
// with ".0", so 90 becomes "90.0".
TEST(GroupMitigations, OtherValues) {
    expect_groups({
        {"missing", Value(), {}},
        {"missing number", Value::number(std::nan("")), {}},
        {"whole number", Value::integer(5), {{"General", {"5"}}}},
        {"double", Value::number(90), {{"General", {"90.0"}}}},
        {"truth value", Value::boolean(false), {{"General", {"False"}}}},
        {"empty list", Value::list({}), {}},
        {"null items in a list", json("[null, NaN, \"m1\"]"), {{"General", {"m1"}}}},
    });
}

// Trimming removes Unicode spaces such as no-break, ideographic, em and narrow no-break spaces.
// Only the ASCII colon, semicolon and comma act as separators; their full-width forms stay part of
// the text.
TEST(GroupMitigations, UnicodeText) {
    expect_groups({
        {"no-break and ideographic spaces are trimmed",
         text("\u00a0Transformers\u3000:\u00a0m1\u00a0;\u2003m1 , m2\u202f"),
         {{"Transformers", {"m1", "m2"}}}},
        {"full-width colon is no separator",
         text("Transformers\uff1a m1"),
         {{"General", {"Transformers\uff1a m1"}}}},
        {"full-width semicolon and comma are no separators",
         text("T: m1\uff1b m2\uff0c m3"),
         {{"T", {"m1\uff1b m2\uff0c m3"}}}},
        {"accents kept exactly",
         text("Équipement: Élever, élever"),
         {{"Équipement", {"Élever", "élever"}}}},
    });
}

TEST(GroupMitigations, NestingAtTheReadersLimitIsFlattened) {
    std::string nested = "\"T: m1\"";
    // Each pass wraps one more pair of brackets around the quoted text, leaving it exactly at the
    // readers' nesting limit.
    for (int depth = 0; depth < kMaxNestingDepth; ++depth)
        nested = "[" + nested + "]";
    // At the limit the text still parses, and every level of list is flattened down to the one
    // text inside.
    EXPECT_EQ(groups_of(group_mitigations(text(nested))), (Groups{{"T", {"m1"}}}));
    // Deeper than the readers accept, the text is taken as it stands: it still groups, by its
    // first colon, and nothing crashes.
    const std::string deeper = "[" + nested + "]";
    const GroupedMitigations grouped = group_mitigations(text(deeper));
    ASSERT_EQ(grouped.size(), 1u);
    // One level past the limit, parsing fails and the raw text is grouped by its first colon, so
    // the name is all the opening brackets plus the quote and T.
    EXPECT_EQ(grouped.begin()->name, std::string(kMaxNestingDepth + 1, '[') + "\"T");
}

TEST(GroupMitigations, LongTextsGroupCompletely) {
    std::string many = "T: ";
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i)
        many += "measure " + std::to_string(i % (kCount / 2)) + (i % 2 ? ", " : " (a, b); ");
    const GroupedMitigations grouped = group_mitigations(text(many));
    ASSERT_EQ(grouped.size(), 1u);
    const auto& list = grouped.begin()->mitigations;
    ASSERT_EQ(list.size(), std::size_t(kCount / 2)); // the second half repeats the first
    EXPECT_EQ(list.front(), "measure 0 (a, b)");
    EXPECT_EQ(list[1], "measure 1");

    // A 1 MiB text with no colon or separator comes back whole as one General mitigation.
    const std::string single(1 << 20, 'x');
    EXPECT_EQ(groups_of(group_mitigations(text(single))), (Groups{{"General", {single}}}));
}

// Semicolons always cut, even inside parentheses. Every case fits one rule for commas: a comma
// stays when a closing parenthesis follows it before any opening one. For example, in "a, b)" the
// comma stays, while in "x (y, (z, w))" the first comma cuts. Pieces are trimmed, including
// no-break spaces, and empty pieces are dropped.
TEST(SplitMitigations, SeparatorCommas) {
    using Pieces = std::vector<std::string_view>;
    const std::vector<std::pair<std::string_view, Pieces>> cases = {
        {"a, b; c", {"a", "b", "c"}},
        {"a (b, c), d", {"a (b, c)", "d"}},
        {"a (b, c", {"a (b", "c"}},
        {"a, b)", {"a, b)"}},
        {"x (y, (z, w)), v", {"x (y", "(z, w))", "v"}},
        {"a ) b, c (d", {"a ) b", "c (d"}},
        {"a; (b; c)", {"a", "(b", "c)"}},
        {" ;; , ,; ", {}},
        {"", {}},
        {"a\uff0cb", {"a\uff0cb"}},
        {"a\u00a0,\u00a0b", {"a", "b"}},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(split_semicolons_and_commas(input), expected) << input;
    // split_semicolons ignores commas altogether and cuts only at semicolons.
    EXPECT_EQ(split_semicolons(" a, b ;; c (d; e) "), (Pieces{"a, b", "c (d", "e)"}));
}

// Adding an empty mitigation creates no subsystem, whereas add_subsystem creates one with no
// entries. A repeated add changes nothing. keys() follows first insertion order, and find matches
// names with case, returning null when the name is absent.
TEST(GroupedMitigationsType, FindKeysAndEmptyEntries) {
    GroupedMitigations grouped;
    grouped.add("B", "m1");
    grouped.add("A", "m2");
    grouped.add("B", "m1");
    grouped.add("C", "");
    grouped.add_subsystem("D");
    EXPECT_EQ(grouped.keys(), (std::vector<std::string>{"B", "A", "D"}));
    ASSERT_NE(grouped.find("B"), nullptr);
    EXPECT_EQ(*grouped.find("B"), std::vector<std::string>{"m1"});
    EXPECT_TRUE(grouped.find("D")->empty());
    EXPECT_EQ(grouped.find("C"), nullptr);
    EXPECT_EQ(grouped.find("b"), nullptr);
}

// The label is trimmed, including no-break spaces, and only its last parenthesised group is
// removed; a label that is only "(78)" becomes empty. "Strong Winds" maps to "High Winds" only in
// that exact case, and "Hail)" stays as it is because it has no opening parenthesis.
TEST(HazardLookupName, LabelsToKeys) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"Strong Winds", "High Winds"},
        {" Strong Winds (12) ", "High Winds"},
        {"Coastal Flooding (78)", "Coastal Flooding"},
        {"Hail)", "Hail)"},
        {"A (x) (y)", "A (x)"},
        {"(78)", ""},
        {"\u00a0Hail\u00a0", "Hail"},
        {"High Winds", "High Winds"},
        {"strong winds", "strong winds"},
        {"", ""},
    };
    for (const auto& [label, key] : cases)
        EXPECT_EQ(hazard_lookup_name(label), key) << label;
}

using testing::LogRecorder;

// Each test starts with an empty ontology map and an empty hazard table. Lines the query writes go
// to log_, so a test can check them.
class GroupedForHazard : public ::testing::Test {
  protected:
    Groups query(std::string_view hazard) {
        return groups_of(grouped_mitigations_for_hazard(hazard, ontology_, table_, log_.fn()));
    }
    void set_ontology(std::string_view text) { ontology_ = json(text); }
    // The records are turned into a HazardTable first, so each query reads the converted table
    // rather than the raw JSON.
    void set_table(std::string_view records) { table_ = hazard_table_from_records(json(records)); }

    Value ontology_ = Value::map({});
    HazardTable table_;
    LogRecorder log_;
};

// The hazard's own mitigations entry wins over its system objects, so Breakers under Power
// Delivery is never seen. The queried label passes through hazard_lookup_name first.
TEST_F(GroupedForHazard, SeedShapeFirst) {
    set_ontology(R"({"High Winds": {"mitigations": ["Transformers:: m1", "m2"],
                                    "Power Delivery": {"Breakers": ["b1"]}},
                     "Coastal Flooding": {"mitigation": "Switchgear: s1, s2"}})");
    EXPECT_EQ(query("Strong Winds"), (Groups{{"Transformers", {"m1"}}, {"General", {"m2"}}}));
    EXPECT_EQ(query("Coastal Flooding (78)"), (Groups{{"Switchgear", {"s1", "s2"}}}));
}

// A mitigations field that is null or an empty list stops the fallback to the mitigation field.
// After that, Hail is answered by its systems, Ice Storm, which has no systems, by the table, and
// Tornado's blank text by its systems.
TEST_F(GroupedForHazard, NullMitigationsWinsOverMitigationThenSystemsAnswer) {
    set_ontology(R"({"Hail": {"mitigations": null, "mitigation": ["m9"],
                              "Power Delivery": {"Transformers": ["m1"]}},
                     "Ice Storm": {"mitigations": [], "mitigation": ["m9"]},
                     "Tornado": {"mitigations": "  ", "Sensing": {"Sensors": "m1"}}})");
    set_table(R"({"Ice Storm": {"mitigations": "Breakers: t1"}})");
    EXPECT_EQ(query("Hail"), (Groups{{"Transformers", {"m1"}}}));
    EXPECT_EQ(query("Ice Storm"), (Groups{{"Breakers", {"t1"}}}));
    EXPECT_EQ(query("Tornado"), (Groups{{"Sensors", {"m1"}}}));
}

// System objects are merged in order of first appearance, with subsystem names trimmed. The
// infrastructure entry, non-object systems, blank names, null values and blank texts are all
// skipped. An empty list keeps its subsystem with no entries, a text is kept whole without
// cutting, and a 0 is kept as "0".
TEST_F(GroupedForHazard, SystemsGatherSubsystems) {
    set_ontology(R"({"Hail": {
        "infrastructure": {"Poles": ["never"]},
        "Power Delivery": {"Transformers": ["m1"], " ": ["blank name"], "Switchgear": []},
        "Odd": ["not an object"],
        "Other System": {" Transformers ": ["m1", "m2", "m1"], "Breakers": "b1; b2"},
        "Sensing": {"Sensors": [null, " ", ["s1", ["s2"]], 3, true, {"k": "v"}],
                    "Relays": null, "Meters": "  ", "Gauges": 0}}})");
    EXPECT_EQ(query("Hail"), (Groups{{"Transformers", {"m1", "m2"}},
                                     {"Switchgear", {}},
                                     {"Breakers", {"b1; b2"}},
                                     {"Sensors", {"s1", "s2", "3", "True", "{'k': 'v'}"}},
                                     {"Gauges", {"0"}}}));
}

// When the systems yield no entries, or when the hazard's ontology entry is not an object, the
// query falls back to the hazard table.
TEST_F(GroupedForHazard, SystemsWithoutEntriesFallToTheHazardTable) {
    set_ontology(R"({"Hail": {"Power Delivery": {"Transformers": null, "Breakers": " "}},
                     "Drought": "not an object"})");
    set_table(R"({"Hail": {"mitigations": ["T: m1"]}, "Drought": {"mitigations": "D: d1"}})");
    EXPECT_EQ(query("Hail"), (Groups{{"T", {"m1"}}}));
    EXPECT_EQ(query("Drought"), (Groups{{"D", {"d1"}}}));
}

// A table row is found by its own hazard field rather than its record key, while "x" is still
// answered by the ontology.
TEST_F(GroupedForHazard, HazardTableRowsKeyedByTheirHazardField) {
    set_ontology(R"({"x": {"mitigations": "X: x1"}})");
    set_table(R"({"x": {"hazard": "Wildfire", "mitigations": "W: w1"}})");
    EXPECT_EQ(query("Wildfire"), (Groups{{"W", {"w1"}}}));
    EXPECT_EQ(query("x"), (Groups{{"X", {"x1"}}}));
}

TEST_F(GroupedForHazard, MissingCellsAndUnknownHazardsGiveNothing) {
    set_table(R"({"Hail": {"mitigations": ["H: h1"]}, "Tornado": {"infrastructure": []}})");
    EXPECT_EQ(query("Hail"), (Groups{{"H", {"h1"}}}));
    // A row without any mitigation column gives no groups. A hazard found nowhere gives none
    // either, and neither case writes to the log.
    EXPECT_EQ(query("Tornado"), Groups{}); // no text is made of the missing cell
    EXPECT_EQ(query("Volcano"), Groups{});
    EXPECT_TRUE(log_.lines.empty());
}

// The mitigation column is used when mitigations is absent; other columns, such as infrastructure,
// are never read as mitigations.
TEST_F(GroupedForHazard, HazardTableMitigationColumnWhenNoMitigations) {
    set_table(R"({"Hail": {"mitigation": "S: s1"}})");
    EXPECT_EQ(query("Hail"), (Groups{{"S", {"s1"}}}));
    set_table(R"({"Hail": {"infrastructure": ["S: s1"]}})");
    EXPECT_EQ(query("Hail"), Groups{});
}

} // namespace
} // namespace velmora
