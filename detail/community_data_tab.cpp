/*
 * Turns one tract's row into the text of the Community Data tab. top_hazards ranks the hazard
 * catalogue's scores, hazard_lines and twin_lines render them as numbered lines, and
 * community_data_texts gathers these with the reliability figures and the ZIP list.
 * community_data_html then escapes all of it into fixed HTML. Twin entries are listed only when a
 * RowLookup finds a row for them outside the hidden territories, while their correlation and
 * distance are read at their position in the unfiltered lists. The two constant pages stand for
 * the tab when no tract is described.
 */
#include "detail/community_data_tab.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QString>

#include "community/community_loader.h"
#include "community/number_text.h"
#include "community/reference_tables.h"
#include "community/text.h"
#include "community/tract_lookup.h"

namespace velmora {

// This page differs from the cleared page only in its hazard heading, which is the same heading
// that community_data_html writes.
const char* const EMPTY_COMMUNITY_DATA_HTML =
    "<b>Community Data</b><br>&nbsp;&nbsp;Census Tract: <br>&nbsp;&nbsp;County: "
    "<br>&nbsp;&nbsp;State: <br>&nbsp;&nbsp;ZIP(s): <br><br><b>County Reliability Index</b>"
    "<br>&nbsp;&nbsp;SAIDI: <br>&nbsp;&nbsp;SAIFI: <br>&nbsp;&nbsp;CAIDI:<br><br><b> High Risk "
    "Community Hazards</b> (Normalized Risk Index)<br>&nbsp;&nbsp;(No data)<br><br><b>Top 5 "
    "Community Risk Twins</b><br>&nbsp;&nbsp;(No data)<br>";

const char* const CLEARED_COMMUNITY_DATA_HTML =
    "<b>Community Data</b><br>&nbsp;&nbsp;Census Tract: <br>&nbsp;&nbsp;County: "
    "<br>&nbsp;&nbsp;State: <br>&nbsp;&nbsp;ZIP(s): <br><br><b>County Reliability Index</b>"
    "<br>&nbsp;&nbsp;SAIDI: <br>&nbsp;&nbsp;SAIFI: <br>&nbsp;&nbsp;CAIDI:<br><br><b>Community "
    "hazard profiles</b> (Normalized Risk Index)<br>&nbsp;&nbsp;(No data)<br><br><b>Top 5 "
    "Community Risk Twins</b><br>&nbsp;&nbsp;(No data)<br>";

namespace {

// A score for ranking: unreadable, missing, infinite or negative scores count as 0.
double rank_score(const TractRow& row, std::string_view column) {
    // NaN from an unreadable or missing score fails isfinite, and negative scores become 0. With a
    // limit of 0, every catalogue hazard therefore passes, even one with no score.
    const double score = coerce_number(row.get(column));
    return std::isfinite(score) && score > 0 ? score : 0.0;
}

// The entry at a position of a list value, when the value is a list that long.
std::optional<double> finite_at(const Value& list, std::size_t position) {
    // A value that is not a list, or a position past its end, gives no entry. A short correlation
    // or distance list is therefore never read out of range.
    if (!list.is_sequence() || list.items().size() <= position) return std::nullopt;
    const double value = coerce_number(list.items()[position]);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::string upper(std::string_view text) {
    // Pure ASCII text is uppercased byte by byte. Any other text goes through QString, so
    // non-ASCII letters are case-mapped too.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return QString::fromUtf8(text.data(), int(text.size())).toUpper().toStdString();
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Replaces every line feed by "<br>".
std::string with_breaks(std::string_view lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n')
            out += "<br>";
        else
            out += c;
    }
    return out;
}

std::string escaped(std::string_view text) {
    // QString::toHtmlEscaped turns <, >, & and the double quote into entities, so data text cannot
    // open tags.
    return QString::fromUtf8(text.data(), int(text.size())).toHtmlEscaped().toStdString();
}

// A value from the data file as it goes into the text: bidi-isolated, then HTML-escaped.
std::string shown_value(std::string_view text) {
    return escaped(bidi_isolated(text));
}

} // namespace

std::vector<TopHazard> top_hazards(const TractRow& row, double hazard_limit) {
    std::vector<TopHazard> hazards;
    // The hazards enter in catalogue order and the sort is stable. For example, scores 97.3, 91.0
    // and 97.3 come out as the first 97.3, then the second 97.3, then 91.0.
    for (const Hazard& hazard : HAZARDS) {
        const double score = rank_score(row, hazard.score_column);
        if (score >= hazard_limit) hazards.push_back({std::string(hazard.label), score});
    }
    std::stable_sort(hazards.begin(), hazards.end(),
                     [](const TopHazard& a, const TopHazard& b) { return a.score > b.score; });
    // Only the five highest scores remain once the list is sorted.
    if (hazards.size() > kShownTopHazards) hazards.resize(kShownTopHazards);
    return hazards;
}

std::string hazard_lines(const std::vector<TopHazard>& hazards, int hazard_limit) {
    if (hazards.empty()) return "  (No hazards above " + std::to_string(hazard_limit) + ")";
    std::string lines;
    for (std::size_t i = 0; i < hazards.size(); ++i) {
        if (i) lines += '\n';
        // Lines are numbered from 1 and joined by line feeds, which community_data_html turns into
        // <br> after escaping.
        lines += "  " + std::to_string(i + 1) + ": " + hazards[i].label + " (" +
                 display_text(hazards[i].score, 1) + ")";
    }
    return lines;
}

bool allowed_twin_fips(const Value& entry, const RowLookup& lookup) {
    // The twin is hidden when its trimmed, uppercased state abbreviation matches a code here, or
    // when its trimmed state name matches a name here.
    static constexpr std::array<std::string_view, 4> kHiddenCodes = {"AS", "GU", "MP", "VI"};
    static constexpr std::array<std::string_view, 5> kHiddenNames = {
        "Guam", "American Samoa", "Virgin Islands", "U.S. Virgin Islands",
        "Northern Mariana Islands"};
    // The entry is looked up by its 11-digit form. A twin with no row is hidden.
    const std::optional<TractRow> twin = lookup(Value::text(fips11(entry)));
    if (!twin) return false;
    const std::string code = upper(trim(twin->text("STATEABBRV")));
    const std::string name(trim(twin->text("STATE")));
    return std::find(kHiddenCodes.begin(), kHiddenCodes.end(), code) == kHiddenCodes.end() &&
           std::find(kHiddenNames.begin(), kHiddenNames.end(), name) == kHiddenNames.end();
}

std::vector<std::size_t> listed_twin_positions(std::size_t count,
                                               const std::function<bool(std::size_t)>& allowed) {
    std::vector<std::size_t> positions;
    // The scan stops once five positions are found, so the test never runs on later entries. The
    // positions index the full list, not the filtered one.
    for (std::size_t p = 0; p < count && positions.size() < kShownTwins; ++p)
        if (allowed(p)) positions.push_back(p);
    return positions;
}

std::vector<ListedTwin> listed_twins(const Value& twins, const TwinTest& allowed) {
    const std::vector<Value>& entries = twins.items(); // no entries unless a list
    std::vector<ListedTwin> listed;
    for (std::size_t p : listed_twin_positions(
             entries.size(), [&](std::size_t position) { return allowed(entries[position]); }))
        listed.push_back({entries[p], p});
    return listed;
}

std::string twin_lines(const TractRow& row, const RowLookup& lookup, const TwinLabel& twin_label) {
    const Value correlations = row.get("corr_scores");
    const Value distances = row.get("distances_km");
    std::string lines;
    std::size_t shown = 0;
    const TwinTest allowed = [&](const Value& entry) { return allowed_twin_fips(entry, lookup); };
    for (const ListedTwin& twin : listed_twins(row.get("twins_topN"), allowed)) {
        std::vector<std::string> parts;
        // The correlation is read at the twin's unfiltered position. For example, when entry 0 is
        // hidden and entry 1 is listed first, its line shows corr_scores[1]. A missing or
        // non-finite value drops that part of the suffix.
        if (auto c = finite_at(correlations, twin.position))
            parts.push_back("corr " + display_text(*c, 2));
        if (auto d = finite_at(distances, twin.position))
            parts.push_back("~" + display_text(*d, 0) + " km");
        // The suffix holds whichever parts exist: "(corr 0.87, ~12 km)", "(corr 0.87)", "(~12
        // km)", or nothing at all.
        std::string suffix;
        if (!parts.empty()) {
            suffix = " (" + parts[0];
            if (parts.size() > 1) suffix += ", " + parts[1];
            suffix += ")";
        }
        if (shown) lines += '\n';
        // shown numbers the listed twins from 1, independent of their positions in the list.
        lines += "  " + std::to_string(++shown) + ": " + twin_label(twin.entry) + suffix;
    }
    return shown ? lines : "  (No data)";
}

CommunityDataTexts community_data_texts(const TractRow& row, const std::vector<TopHazard>& top,
                                        int hazard_limit, const RowLookup& lookup,
                                        const TwinLabel& twin_label) {
    CommunityDataTexts texts;
    texts.hazard_lines = hazard_lines(top, hazard_limit);
    texts.twin_lines = twin_lines(row, lookup, twin_label);
    texts.saidi = fmt2(row.get("SAIDI"));
    texts.saifi = fmt2(row.get("SAIFI"));
    texts.caidi = fmt2(row.get("CAIDI"));
    // An absent ZCTA5CE20 column is passed as an empty list, and an empty formatted result becomes
    // kNoZipCodesText.
    texts.zips = format_zip_list(row.has("ZCTA5CE20") ? row.get("ZCTA5CE20") : Value::list({}));
    if (texts.zips.empty()) texts.zips = kNoZipCodesText;
    return texts;
}

std::string community_data_html(const TractRow& row, const CommunityDataTexts& texts) {
    // Only the tract, county, state and ZIP text go through shown_value. The reliability figures
    // and the hazard and twin lines are escaped without isolation, and the line texts get their
    // <br> only after escaping, so the inserted tags stay markup.
    return "<b>Community Data</b><br>&nbsp;&nbsp;Census Tract: " +
           shown_value(row.text("TRACTFIPS")) +
           "<br>&nbsp;&nbsp;County: " + shown_value(row.text("COUNTY")) +
           "<br>&nbsp;&nbsp;State: " + shown_value(row.text("STATE")) +
           "<br>&nbsp;&nbsp;ZIP(s): " + shown_value(texts.zips) +
           "<br><br><b>County Reliability Index</b><br>&nbsp;&nbsp;SAIDI: " + escaped(texts.saidi) +
           "<br>&nbsp;&nbsp;SAIFI: " + escaped(texts.saifi) +
           "<br>&nbsp;&nbsp;CAIDI: " + escaped(texts.caidi) +
           "<br><br><b> High Risk Community Hazards</b> (Normalized Risk Index)<br>" +
           with_breaks(escaped(texts.hazard_lines)) +
           "<br><br><b>Top 5 Community Risk Twins</b><br>" +
           with_breaks(escaped(texts.twin_lines)) + "<br>";
}

} // namespace velmora
