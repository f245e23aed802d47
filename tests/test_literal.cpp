/*
 * Tests read_literal, which turns text into a Value or returns an empty result on rejection.
 * Structures and numbers are checked by passing the parsed value back through to_literal, so one
 * expected string shows both the kind and the contents. Strings are checked through as_text
 * against their decoded bytes. Malformed text must give an empty result. The nesting test walks
 * the parsed tree and probes both sides of kMaxNestingDepth.
 */
#include "community/literal_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// One accepted input and the to_literal text its value must print as, e.g. "(5)" printing as "5".
struct Case {
    std::string input;
    std::string expected; // literal form of the value read; keeps Int, Double, tuple apart
};

// Parses each input and compares the printed form. This is how "(5)" giving "5" shows that bare
// parentheses only group, while "(5,)" giving "(5,)" shows that a trailing comma makes a tuple.
void expect_read_as(const std::vector<Case>& cases) {
    for (const auto& [input, expected] : cases) {
        const auto value = read_literal(input);
        // ASSERT returns from this helper on a rejection, so *value below is never read from an
        // empty result; the rest of that list is skipped.
        ASSERT_TRUE(value) << "rejected: " << input;
        EXPECT_EQ(to_literal(*value), expected) << "input: " << input;
    }
}

// Each input must produce an empty result; every rejected input in the list is checked, since
// EXPECT does not stop the loop.
void expect_rejected(const std::vector<std::string>& inputs) {
    for (const auto& input : inputs)
        EXPECT_FALSE(read_literal(input)) << "accepted: " << input;
}

// Puts depth copies of open before inner and depth copies of close after it. For example,
// nested(2, '[', ']', "1") is "[[1]]" and nested(3, '(', ')') is "((()))".
std::string nested(int depth, char open, char close, const std::string& inner = "") {
    return std::string(std::size_t(depth), open) + inner + std::string(std::size_t(depth), close);
}

// Trailing commas, repeated set members and repeated map keys are folded: the last value of a key
// wins and keeps the key's first position, as "{'a': 3, 'b': 2}" shows.
TEST(LiteralReader, ReadsStructures) {
    expect_read_as({
        {"['a', 'b']", "['a', 'b']"},
        {"{'a', 'b'}", "{'a', 'b'}"},
        {"{'a': 1}", "{'a': 1}"},
        {"1, 2, 3", "(1, 2, 3)"},
        {"12345, 6789", "(12345, 6789)"},
        {"'abc'", "'abc'"},
        {"5", "5"},
        {"(5)", "5"},
        {"((5))", "5"},
        {"(5,)", "(5,)"},
        {"((5),)", "(5,)"},
        {"()", "()"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"None", "None"},
        {"True", "True"},
        {"False", "False"},
        {"[1,]", "[1]"},
        {"{1,}", "{1}"},
        {"{'a':1,}", "{'a': 1}"},
        {"1,", "(1,)"},
        {"1, 2 , ", "(1, 2)"},
        {"(),", "((),)"},
        {" \n\t[ 1 ,\n 2\n ] \n", "[1, 2]"},
        {"(1\n)", "1"},
        {"{1, 1, 2}", "{1, 2}"},
        {"{'a': 1, 'b': 2, 'a': 3}", "{'a': 3, 'b': 2}"},
        {"{(1, ('x', None)): [2], True: {}}", "{(1, ('x', None)): [2], True: {}}"},
        {"{(1, 2), (1, 2)}", "{(1, 2)}"},
        {"[[1, [2]], {'k': (3,)}]", "[[1, [2]], {'k': (3,)}]"},
    });
}

// Whole numbers that fit a signed 64-bit value print as integers. Larger ones print as the nearest
// double, in exponent form, and floats past the double range print as inf or 0.0.
TEST(LiteralReader, ReadsNumbers) {
    expect_read_as({
        {"-3", "-3"},
        {"+3", "3"},
        {"- 3", "-3"},
        {"[-\n3]", "[-3]"},
        {"0x1F", "31"},
        {"0X1f", "31"},
        {"0x_1F", "31"},
        {"0o17", "15"},
        {"0b1_01", "5"},
        {"-0x10", "-16"},
        {"1_000", "1000"},
        {"000", "0"},
        {"0_0", "0"},
        {"-0", "0"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-0x8000000000000000", "-9223372036854775808"},
        {"1.", "1.0"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"2e-3", "0.002"},
        {"1E5", "100000.0"},
        {"1.e2", "100.0"},
        {"007.5", "7.5"},
        {"0e0", "0.0"},
        {"1_0.0_1e1_0", "100100000000.0"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"1e400", "inf"},
        {"-1e400", "-inf"},
        {"1e-400", "0.0"},
        // Out of range by their digits rather than their exponent's sign.
        {"1" + std::string(400, '0') + "e-50", "inf"},
        {"0." + std::string(400, '0') + "1e50", "0.0"},
        // Whole numbers beyond 64 bits become the nearest double.
        {"9223372036854775808", "9.223372036854776e+18"},
        {"-9223372036854775809", "-9.223372036854776e+18"},
        {"[18446744073709551616]", "[1.8446744073709552e+19]"},
        {"0x8000000000000000", "9.223372036854776e+18"},
        {"0xFFFFFFFFFFFFFFFF0", "2.9514790517935283e+20"},
        {"0o" + std::string(30, '7'), "1.2379400392853803e+27"},
        {"-0b1" + std::string(64, '0'), "-1.8446744073709552e+19"},
        {"1" + std::string(400, '0'), "inf"},
    });
}

// Expected values are the decoded bytes, with escapes written as UTF-8. Unknown escapes such as \d
// keep their backslash, and adjacent literals are joined.
TEST(LiteralReader, ReadsStringsAndEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"('a\nb')", "a\nb"},
        {R"("\x41")", "A"},
        {R"('\u00e9')", "\xc3\xa9"},
        {R"('\U0001F600')", "\xf0\x9f\x98\x80"},
        {R"('\101')", "A"},
        {R"('\1011')", "A1"},
        {R"('\0')", std::string(1, '\0')},
        {R"('\777')", "\xc7\xbf"},
        {R"('\N{LATIN SMALL LETTER E WITH ACUTE}')", "\xc3\xa9"},
        {R"('\N{em dash}')", "\xe2\x80\x94"},
        {R"('\a\b\f\v\t\r\\\'\"')", "\a\b\f\v\t\r\\'\""},
        {R"('\d\8')", "\\d\\8"},
        {"'a\\\nb'", "ab"},
        {"'a\\\r\nb'", "ab"},
        {R"(r'\n')", "\\n"},
        {R"(R"\"")", "\\\""},
        {"r'a\\\nb'", "a\\\nb"},
        {"'''multi\nline'''", "multi\nline"},
        {"\"\"\"say \"hi\" now\"\"\"", "say \"hi\" now"},
        {"''", ""},
        {"\"it's\"", "it's"},
        {"'a' \"b\"", "ab"},
        {"'a'r'\\n''''c'''", "a\\nc"},
        {"('a'\n 'b')", "ab"},
        {"'caf\xc3\xa9'", "caf\xc3\xa9"},
        // Surrogates are no characters of their own: each escape of one becomes U+FFFD.
        {R"('\ud800x')", "\xef\xbf\xbdx"},
        {R"('\udc00')", "\xef\xbf\xbd"},
        {R"('\U0000DFFF')", "\xef\xbf\xbd"},
    };
    // is_text is checked in the same assertion, so as_text is only called on a value that holds
    // text.
    for (const auto& [input, expected] : cases) {
        const auto value = read_literal(input);
        ASSERT_TRUE(value && value->is_text()) << "input: " << input;
        EXPECT_EQ(value->as_text(), expected) << "input: " << input;
    }
}

// Covers bare names, operators, sign misuse, stray commas, unclosed brackets, unhashable keys,
// line breaks outside brackets, malformed digit groups, bad escapes and prefixed strings.
TEST(LiteralReader, RejectsInvalidText) {
    expect_rejected({
        // Nothing, names, operators, extra text.
        "",
        "   ",
        "\n",
        ",",
        "abc",
        "none",
        "true",
        "null",
        "nan",
        "inf",
        "a, b",
        "\"a, b\" c",
        "1+2",
        "1 + 2",
        "1 2",
        "[1] x",
        "f(1)",
        "...",
        "# note",
        "1 # note",
        "True5",
        "None()",
        // Signs.
        "--3",
        "+-3",
        "- -3",
        "-'a'",
        "-True",
        "-[1]",
        "-",
        // Commas and brackets.
        "1,,",
        ", 1",
        "(,)",
        "[,]",
        "{,}",
        "[1 2]",
        "(1 2)",
        "[1",
        "(1,",
        "{1",
        "1]",
        "[1)",
        // Sets and maps.
        "{1:}",
        "{:1}",
        "{1: 2, 3}",
        "{1, 2: 3}",
        "{'a' 1}",
        "{[1]}",
        "{{1}}",
        "{{}: 1}",
        "{[1]: 2}",
        "{(1, [2]): 3}",
        "{1: 2: 3}",
        // Line breaks outside brackets and single-quoted strings.
        "1\n2",
        "1,\n2",
        "1\n, 2",
        "-\n3",
        "'a'\n'b'",
        "'a\nb'",
        "\"a\rb\"",
        // Numbers.
        "01234 56789",
        "01234",
        "0_1",
        "1_",
        "1__0",
        "_1",
        "0x",
        "0x_",
        "0x1__F",
        "0x1_",
        "0b102",
        "0o8",
        "1e",
        "1e+",
        "1e_5",
        "1.5.3",
        "1._5",
        "1_.5",
        "1..",
        "1j",
        "1.5j",
        "0x1.5",
        "0x1g",
        // Strings.
        "'abc",
        "'''abc''",
        "'''abc'''x'",
        "'\\'",
        "r'\\'",
        "'a' b",
        R"('\x4')",
        R"('\xZZ')",
        R"('\u12')",
        R"('\U00110000')",
        R"('\N{NO SUCH CHARACTER NAME}')",
        R"('\N{}')",
        R"('\N{EM DASH')",
        R"('\N')",
        std::string("'\\N{LATIN SMALL LETTER A") + '\0' + "}'", // the name is not cut at NUL
        "b'x'",
        "u'x'",
        "f'x'",
        "rb'x'",
    });
}

// Nesting is limited by how many brackets are open at once, not by how many appear in total.
TEST(LiteralReader, LimitsNesting) {
    const auto deep = read_literal(nested(400, '[', ']', "1"));
    ASSERT_TRUE(deep);
    int depth = 0;
    // Follows the first item of each list until a non-list is reached. With 400 brackets around
    // "1", the loop counts 400 list levels and stops at the integer.
    for (const Value* v = &*deep; v->kind() == Value::Kind::List; v = &v->items().front())
        ++depth;
    EXPECT_EQ(depth, 400);

    // Exactly kMaxNestingDepth open parentheses around "5," are accepted: this is the upper edge
    // of the limit.
    EXPECT_TRUE(read_literal(nested(kMaxNestingDepth, '(', ')', "5,")));
    // Closed brackets no longer count: many siblings stay within the limit.
    std::string siblings = "[";
    // Each round adds six bracketed siblings that are at most two levels deep, so the total
    // bracket count grows far past the limit while the depth stays at two.
    for (int i = 0; i < kMaxNestingDepth; ++i)
        siblings += "{}, [], (), (1), {1}, {1: 2}, ";
    EXPECT_TRUE(read_literal(siblings + "]"));
    // Grouping parentheses count toward depth, yet still collapse to the plain value 5.
    EXPECT_EQ(to_literal(*read_literal(nested(kMaxNestingDepth, '(', ')', "5"))), "5");
    // One level past the limit is rejected for both lists and grouping parentheses. Deep runs of
    // 100000 brackets, whether closed or not, must also give an empty result.
    expect_rejected({
        nested(kMaxNestingDepth + 1, '[', ']'),
        nested(kMaxNestingDepth + 1, '(', ')', "5"),
        std::string(100000, '['),
        std::string(100000, '('),
        std::string(100000, '{'),
        nested(100000, '[', ']'),
        nested(100000, '(', ')', "1"),
    });
}

} // namespace
} // namespace velmora
