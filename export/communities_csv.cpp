#include "export/communities_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include <QIODevice>

#include "community/reference_tables.h"
#include "community/text.h"
#include "community/tract_lookup.h"
#include "export/atomic_save.h"

namespace velmora {

namespace {

// The file is written in pieces of about this size, so the whole text is never held at once.
constexpr std::size_t kWriteChunkBytes = 1 << 20;

// What fills an output column: a cell of the table, the ZIP text or the twin codes.
enum class Source { Cell, ZipCodes, Twins };

struct OutputColumn {
    std::string name;
    Source source;
    const Column* column; // the source column of the table
};

std::vector<OutputColumn> output_columns(const CommunityTable& table) {
    std::vector<OutputColumn> columns;
    auto add = [&](std::string_view name, Source source, std::string_view from) {
        if (const Column* column = table.column(from))
            columns.push_back({std::string(name), source, column});
    };
    auto add_cell = [&](std::string_view name) { add(name, Source::Cell, name); };
    for (std::string_view name : {"TRACTFIPS", "STATE", "STATEABBRV", "COUNTY"})
        add_cell(name);
    add("ZIP_CODES", Source::ZipCodes, "ZCTA5CE20");
    add_cell("EAL_SCORE");
    for (const Hazard& hazard : HAZARDS)
        add_cell(hazard.score_column);
    for (std::string_view name : {"RELB_INDEX", "SAIDI", "SAIFI", "CAIDI", "Tribal"})
        add_cell(name);
    add("TWINS", Source::Twins, "twins_topN");
    return columns;
}

void append_value(std::string& out, const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Missing:
        return;
    case Value::Kind::Int:
    case Value::Kind::Bool:
        out += to_text(value);
        return;
    case Value::Kind::Double:
        append_shortest_number(out, value.as_double());
        return;
    case Value::Kind::Text:
        append_text_cell(out, value.as_text());
        return;
    default: // a list or map in a cell: its literal notation, as text
        append_text_cell(out, to_text(value));
    }
}

void append_cell(std::string& out, const Column& column, std::uint32_t row) {
    if (const std::vector<double>* numbers = column.doubles())
        append_shortest_number(out, (*numbers)[row]);
    else if (column.type() == Column::Type::Text)
        append_text_cell(out, column.text(row)); // empty for a missing text
    else
        append_value(out, column.cell(row));
}

// The ZIP text of a row (format_zip_list). A list of five-digit codes, as the data holds them, is
// sorted and joined from views into the column; anything else goes the general way.
class ZipTexts {
  public:
    explicit ZipTexts(const Column& zips) : zips_(zips) {
        const Column::ListData* lists = zips.list_data();
        if (lists && lists->child->type() == Column::Type::Text) lists_ = lists;
    }

    void append(std::string& out, std::uint32_t row) {
        if (lists_ && lists_->valid[row] && five_digit_codes(row)) {
            std::sort(codes_.begin(), codes_.end());
            codes_.erase(std::unique(codes_.begin(), codes_.end()), codes_.end());
            joined_.clear();
            for (std::string_view code : codes_) {
                if (!joined_.empty()) joined_ += ", ";
                joined_ += code;
            }
            append_csv_field(out, joined_);
            return;
        }
        append_csv_field(out, format_zip_list(zips_.cell(row)));
    }

  private:
    // Collects the row's codes into codes_; false when one is not five ASCII digits.
    bool five_digit_codes(std::uint32_t row) {
        codes_.clear();
        const Column& child = *lists_->child;
        for (std::uint32_t e = lists_->offsets[row]; e < lists_->offsets[row + 1]; ++e) {
            if (child.is_null(e)) return false;
            const std::string_view code = child.text(e);
            if (code.size() != 5 ||
                !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            codes_.push_back(code);
        }
        return true;
    }

    const Column& zips_;
    const Column::ListData* lists_ = nullptr;
    std::vector<std::string_view> codes_;
    std::string joined_;
};

// The TWINS cells: the codes of the twins the Community Data tab lists for each row. Every tract
// is the twin of several others, so the tab's twin test is answered once per distinct code: by
// the code's number in a text column's store of distinct texts, or else by its text.
class TwinCodes {
  public:
    TwinCodes(const Column& twins, const RowLookup& lookup) : twins_(twins), lookup_(lookup) {
        const Column::ListData* lists = twins.list_data();
        if (lists && lists->child->type() == Column::Type::Text)
            stored_ = lists->child->text_data();
        if (stored_) answer_of_text_.assign(stored_->offsets.size() - 1, kUnknown);
    }

    std::string codes(std::uint32_t row) {
        std::string codes;
        auto append = [&](std::string_view code) {
            if (!codes.empty()) codes += ' ';
            codes += code;
        };
        if (stored_) {
            const Column::ListData& lists = *twins_.list_data();
            if (!lists.valid[row]) return codes;
            const Column& child = *lists.child;
            const std::uint32_t first = lists.offsets[row];
            for (std::size_t p :
                 listed_twin_positions(lists.offsets[row + 1] - first, [&](std::size_t p) {
                     return allowed_stored(child, first + std::uint32_t(p));
                 }))
                append(child.text(first + std::uint32_t(p)));
        } else {
            const TwinTest allowed = [&](const Value& entry) { return allowed_value(entry); };
            for (const ListedTwin& twin : listed_twins(twins_.cell(row), allowed))
                append(to_text(twin.entry));
        }
        return codes;
    }

  private:
    static constexpr std::int8_t kUnknown = -1;

    bool allowed_stored(const Column& child, std::uint32_t element) {
        if (child.is_null(element)) return allowed_value(Value::missing());
        std::int8_t& answer = answer_of_text_[stored_->text_of_row[element]];
        if (answer == kUnknown)
            answer = allowed_twin_fips(Value::text(std::string(child.text(element))), lookup_);
        return answer;
    }

    bool allowed_value(const Value& entry) {
        const std::string code = to_text(entry);
        auto found = answer_of_code_.find(code);
        if (found == answer_of_code_.end())
            found = answer_of_code_.emplace(code, allowed_twin_fips(entry, lookup_)).first;
        return found->second;
    }

    const Column& twins_;
    const RowLookup& lookup_;
    const Column::TextData* stored_ = nullptr;
    std::vector<std::int8_t> answer_of_text_;              // by number of a stored distinct text
    std::unordered_map<std::string, bool> answer_of_code_; // by text form, for other storage
};

} // namespace

std::vector<std::string> csv_export_columns(const CommunityTable& table) {
    std::vector<std::string> names;
    for (const OutputColumn& column : output_columns(table))
        names.push_back(column.name);
    return names;
}

void append_csv_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_text_cell(std::string& out, std::string_view text) {
    std::string checked;
    if (!is_valid_utf8(text)) {
        checked = valid_utf8(text);
        text = checked;
    }
    if (!needs_formula_guard(text)) {
        append_csv_field(out, text);
        return;
    }
    std::string guarded = "'";
    guarded += text;
    append_csv_field(out, guarded);
}

bool needs_formula_guard(std::string_view text) {
    return !text.empty() &&
           std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void append_shortest_number(std::string& out, double value) {
    if (value != value) return; // NaN: missing
    char buffer[32];
    char* end = buffer;
    // Most figures of a tract file have at most two decimals. Such a value below 1e5 is the
    // double nearest to its hundredths over 100, and no other number of two decimals is, so
    // those digits with trailing zeros dropped are the shortest that read back, and the plain
    // notation is the one to_chars chooses there; they are written in a fraction of its time.
    const double hundredths = std::round(value * 100);
    if (std::abs(value) < 1e5 && hundredths / 100 == value &&
        !(value == 0 && std::signbit(value))) {
        long long h = std::llround(hundredths);
        if (h < 0) {
            *end++ = '-';
            h = -h;
        }
        end = std::to_chars(end, buffer + sizeof buffer, h / 100).ptr;
        if (const int cents = int(h % 100)) {
            *end++ = '.';
            *end++ = char('0' + cents / 10);
            if (cents % 10) *end++ = char('0' + cents % 10);
        }
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    }
    out.append(buffer, end);
}

void write_communities_csv(const CommunityTable& table, const RowLookup& lookup,
                           const std::function<void(std::string_view)>& sink) {
    const std::vector<OutputColumn> columns = output_columns(table);
    std::optional<TwinCodes> twin_codes;
    std::optional<ZipTexts> zip_texts;
    for (const OutputColumn& column : columns) {
        if (column.source == Source::Twins) twin_codes.emplace(*column.column, lookup);
        if (column.source == Source::ZipCodes) zip_texts.emplace(*column.column);
    }
    std::string out;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c) out += ',';
        append_csv_field(out, columns[c].name);
    }
    out += '\n';
    for (std::size_t i = 0; i < table.row_count(); ++i) {
        const std::uint32_t row = table.storage_row(i);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c) out += ',';
            const OutputColumn& column = columns[c];
            switch (column.source) {
            case Source::Cell:
                append_cell(out, *column.column, row);
                break;
            case Source::ZipCodes:
                zip_texts->append(out, row);
                break;
            case Source::Twins:
                append_text_cell(out, twin_codes->codes(row));
                break;
            }
        }
        out += '\n';
        if (out.size() >= kWriteChunkBytes) {
            sink(out);
            out.clear();
        }
    }
    sink(out);
}

std::optional<std::string> save_csv(const QString& path,
                                    const std::function<void(const CsvSink&)>& write) {
    return save_atomically(path, [&](QIODevice& file) {
        write([&](std::string_view piece) {
            if (file.write(piece.data(), qint64(piece.size())) != qint64(piece.size()))
                throw std::runtime_error(file.errorString().toStdString());
        });
    });
}

std::optional<std::string> save_communities_csv(const QString& path, const CommunityTable& table,
                                                const RowLookup& lookup) {
    return save_csv(path, [&](const CsvSink& sink) { write_communities_csv(table, lookup, sink); });
}

} // namespace velmora
