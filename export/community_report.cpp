#include "export/community_report.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>

#include "community/number_text.h"
#include "community/text.h"
#include "detail/community_data_tab.h"
#include "detail/detail_block.h"
#include "detail/hazard_table_layout.h"
#include "export/atomic_save.h"
#include "export/radar_drawing.h"
#include "export/report_table.h"
#include "mitigation/mitigation_queries.h"
#include "radar/radar_page.h"

Q_DECLARE_METATYPE(velmora::RadarTrace)

namespace velmora {

namespace {

constexpr const char* kApplicationName = "Velmora";
constexpr const char* kReportTitle = "Community Report";
// Dots per inch of the PDF's layout: fine enough that text positions are not rounded visibly.
constexpr int kReportResolution = 300;
constexpr double kPageMarginMm = 15;
// Tracts side by side on one comparison page: more would squeeze the numbers.
constexpr std::size_t kComparedPerPage = 6;

// Radar charts and pieces of tables are objects in the text flow.
constexpr int kRadarObjectType = QTextFormat::UserObject + 1;
constexpr int kTablePieceObjectType = QTextFormat::UserObject + 2;
constexpr int kRadarTraceProperty = QTextFormat::UserProperty + 1;
constexpr int kRadarSizeProperty = QTextFormat::UserProperty + 2;
constexpr int kTablePieceProperty = QTextFormat::UserProperty + 3;

// Lengths in the document's pixels (of the PDF's resolution) ...
double points(double pt) {
    return pt * kReportResolution / 72.0;
}

// ... except the margins of blocks and frames, which the layout takes in pixels of 96 dpi and
// scales to the device itself.
double margin_points(double pt) {
    return pt * 96.0 / 72.0;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string joined(const std::vector<std::string>& texts, const std::string& separator) {
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "" : separator) + text;
    return out;
}

} // namespace

// Draws the report's objects with the painter the document is drawn with, so charts and tables
// stay vector graphics and their texts stay text: radar charts (their trace and size travel in
// their format) and the pieces of the hazard tables (their format holds the piece's number).
class ReportObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

  public:
    explicit ReportObjects(QFont chart_font) : chart_font_(std::move(chart_font)) {}

    // Keeps a table piece for drawing; gives the number its object's format holds.
    int add_piece(std::shared_ptr<const PrintedTable> table, const TablePiece& piece) {
        pieces_.push_back({std::move(table), piece});
        return int(pieces_.size() - 1);
    }

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        if (format.objectType() == kRadarObjectType)
            return format.property(kRadarSizeProperty).toSizeF();
        return QSizeF(document->pageSize().width(), piece(format).second.height);
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        if (format.objectType() == kRadarObjectType) {
            draw_radar_chart(*painter, rect,
                             format.property(kRadarTraceProperty).value<RadarTrace>(), chart_font_);
            return;
        }
        const auto& [table, table_piece] = piece(format);
        table->draw(*painter, rect.topLeft(), table_piece);
    }

  private:
    using Piece = std::pair<std::shared_ptr<const PrintedTable>, TablePiece>;
    const Piece& piece(const QTextFormat& format) const {
        return pieces_.at(std::size_t(format.property(kTablePieceProperty).toInt()));
    }

    QFont chart_font_;
    std::vector<Piece> pieces_;
};

namespace {

// Builds the report document at the end of its text, in the PDF's device units.
class ReportBuilder {
  public:
    // The document leaves `footer_height` free at the bottom of each page.
    ReportBuilder(QTextDocument& document, const CommunityReportInput& input, double footer_height,
                  ReportObjects& objects)
        : document_(document), input_(input), cursor_(&document), footer_height_(footer_height),
          objects_(objects),
          header_filters_(header_filter_lines(input.selected_systems, input.selected_subsystems,
                                              input.mitigation)),
          table_filters_{{{}, input.selected_systems}, {{}, input.selected_subsystems}} {
        body_.setFontPointSize(9);
        small_ = body_;
        small_.setFontPointSize(8);
        note_ = small_;
        note_.setFontItalic(true);
        note_.setForeground(QColor("#555555"));
    }

    void title_page() {
        QTextCharFormat title = body_;
        title.setFontPointSize(26);
        title.setFontWeight(QFont::Bold);
        paragraph(kApplicationName, title);
        QTextCharFormat subtitle = body_;
        subtitle.setFontPointSize(16);
        paragraph(kReportTitle, subtitle);
        paragraph("Date: " + input_.date.toString(Qt::ISODate), body_, margin_points(12));
        paragraph("Tool: " + qs(TOOL_VERSION) + " (updated " + qs(TOOL_UPDATE_DATE) + ")", body_);

        heading("Data sources");
        // The sources of the radar's Tool Info panel, as text: each source and its download note.
        const QStringList sources =
            QTextDocumentFragment::fromHtml(qs(input_.data_sources_html)).toPlainText().split('\n');
        for (const QString& line : sources)
            if (!line.trimmed().isEmpty())
                paragraph(line.trimmed(), line.trimmed().startsWith('(') ? note_ : body_);

        heading("Filters in force");
        if (input_.filters.empty()) paragraph("None: every community of the data file.", body_);
        for (const std::string& line : input_.filters)
            paragraph(qs(line), body_);

        heading("Hazard table header filters");
        if (header_filters_.empty()) paragraph("None: the tables show every system.", body_);
        for (const std::string& line : header_filters_)
            paragraph(qs(line), body_);

        heading("Tracts in this report, in selection order");
        for (std::size_t i = 0; i < input_.tracts.size(); ++i)
            paragraph(QString::number(i + 1) + ". " + tract_title(input_.tracts[i].row), body_);
    }

    // The comparison on pages of its own, up to six tracts to a page, in selection order.
    void comparison_pages() {
        const ComparisonTable& comparison = input_.comparison;
        const std::size_t count = comparison.tracts.size();
        for (std::size_t first = 0; first < count; first += kComparedPerPage) {
            const std::size_t end = std::min(count, first + kComparedPerPage);
            QString heading = "Comparison of the selected tracts";
            if (count > kComparedPerPage)
                heading += " (" + QString::number(first + 1) + "\u2013" + QString::number(end) +
                           " of " + QString::number(count) + ")";
            page_heading(heading);
            paragraph("Values at or above the high-risk threshold are bold on a tint; \u2014 "
                      "marks a missing value.",
                      note_, margin_points(4));
            comparison_table_part(first, end);
        }
    }

    // `table_done` is told after each hazard table.
    void
    tract_section(std::size_t number, const ReportTract& tract,
                  const std::function<void(std::size_t done, std::size_t tables)>& table_done) {
        page_heading(QString::number(number) + ". " + tract_title(tract.row));

        const DetailBlock block = detail_block(
            tract.row, {input_.lookup, input_.mitigation.hazard_df, input_.mitigation.ontology,
                        table_filters_, input_.hazard_limit, input_.log});
        cursor_.insertBlock(QTextBlockFormat(), body_);
        cursor_.insertHtml(qs(block.community_html));

        radar_chart(radar_trace_for_row("Selected", tract.row, tract.color));

        for (std::size_t i = 0; i < block.top.size(); ++i) {
            hazard_table(i + 1, block.top[i], block.hazards[i], tract.row);
            table_done(i + 1, block.top.size());
        }
    }

  private:
    // "Tract {code} — {county}, {state}", each value isolated as the window shows it, so a
    // direction mark in the data cannot reorder the rest of the heading.
    static QString tract_title(const TractRow& row) {
        const std::string county(trim(row.text("COUNTY")));
        const std::string state(trim(row.text("STATE")));
        std::string place = county.empty() ? "" : bidi_isolated(county);
        if (!state.empty()) place += (place.empty() ? "" : ", ") + bidi_isolated(state);
        const QString tract = tract_name(row);
        return place.empty() ? tract : tract + " \u2014 " + qs(place);
    }

    static QString tract_name(const TractRow& row) {
        return "Tract " + qs(bidi_isolated(row.text("TRACTFIPS")));
    }

    // A paragraph on a block of its own; the document's first, empty block is used first.
    void paragraph(const QString& text, const QTextCharFormat& format, double space_before = 0) {
        QTextBlockFormat block;
        block.setTopMargin(space_before);
        if (document_.isEmpty()) {
            cursor_.setBlockFormat(block);
            cursor_.setBlockCharFormat(format);
        } else {
            cursor_.insertBlock(block, format);
        }
        cursor_.insertText(text, format);
    }

    // A heading that begins a new page.
    void page_heading(const QString& text) {
        QTextBlockFormat new_page;
        new_page.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCharFormat format = body_;
        format.setFontPointSize(15);
        format.setFontWeight(QFont::Bold);
        cursor_.insertBlock(new_page, format);
        cursor_.insertText(text);
    }

    void heading(const QString& text) {
        QTextCharFormat format = body_;
        format.setFontPointSize(11);
        format.setFontWeight(QFont::Bold);
        paragraph(text, format, margin_points(10));
    }

    void radar_chart(const RadarTrace& trace) {
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        centred.setTopMargin(margin_points(6));
        cursor_.insertBlock(centred, body_);
        QTextCharFormat object;
        object.setObjectType(kRadarObjectType);
        object.setProperty(kRadarTraceProperty, QVariant::fromValue(trace));
        // The text width of the page, a little less than half as high.
        const double width = document_.pageSize().width() * 0.98;
        object.setProperty(kRadarSizeProperty, QSizeF(width, width * 0.48));
        cursor_.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }

    void hazard_table(std::size_t number, const TopHazard& hazard, const HazardTab& tab,
                      const TractRow& row) {
        heading(QString::number(number) + ". " + qs(hazard.label) + " (" +
                qs(display_text(hazard.score, 1)) + "): systems, subsystems and mitigations");
        const QTextBlock heading_block = cursor_.block();
        if (!tab.layout.no_data && !header_filters_.empty())
            paragraph("Only the rows the hazard table header filters keep: " +
                          qs(joined(header_filters_, "; ")) + ".",
                      note_);
        table(tab.layout, heading_block,
              tract_name(row) + " \u2014 " + qs(hazard.label) + " (continued)");
        if (tab.layout.row_count == 0) paragraph("No row passes the header filters.", note_);
    }

    // The measures of the tracts [first, end) of the comparison, a column each.
    void comparison_table_part(std::size_t first, std::size_t end) {
        const ComparisonTable& comparison = input_.comparison;
        QTextTableFormat format;
        format.setHeaderRowCount(1);
        format.setCellPadding(margin_points(2));
        format.setCellSpacing(0);
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setTopMargin(margin_points(6));
        const int columns = int(end - first) + 1;
        QTextTable* table =
            cursor_.insertTable(int(comparison.measures.size()) + 1, columns, format);
        QTextCharFormat bold = small_;
        bold.setFontWeight(QFont::Bold);
        auto put = [&](int row, int column, const QString& text, const QTextCharFormat& chars) {
            QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
            if (column > 0) {
                QTextBlockFormat right;
                right.setAlignment(Qt::AlignRight);
                cell.setBlockFormat(right);
            }
            cell.insertText(text, chars);
        };
        put(0, 0, "Measure", bold);
        for (std::size_t t = first; t < end; ++t) {
            const ComparedTract& tract = comparison.tracts[t];
            const int column = int(t - first) + 1;
            QTextCharFormat swatch = bold;
            swatch.setForeground(QColor(qs(tract.color)));
            put(0, column, "\u25A0 ", swatch);
            QTextCursor cell = table->cellAt(0, column).lastCursorPosition();
            cell.insertText(qs(bidi_isolated(tract.fips)), bold);
            const std::string place = compared_place(tract);
            if (!place.empty()) {
                cell.insertBlock();
                cell.insertText(qs(place), small_);
            }
        }
        for (std::size_t m = 0; m < comparison.measures.size(); ++m) {
            const ComparisonMeasure& measure = comparison.measures[m];
            put(int(m) + 1, 0, qs(measure.label), small_);
            for (std::size_t t = first; t < end; ++t) {
                const ComparisonCell& value = measure.cells[t];
                const int row = int(m) + 1, column = int(t - first) + 1;
                put(row, column, qs(value.text), value.marked ? bold : small_);
                if (!value.marked) continue;
                QTextTableCell cell = table->cellAt(row, column);
                QTextTableCellFormat tint = cell.format().toTableCellFormat();
                tint.setBackground(QColor(qs(kMarkedTint)));
                cell.setFormat(tint);
            }
        }
        cursor_.movePosition(QTextCursor::End);
    }

    double page_height() const { return document_.pageSize().height(); }
    int page_of(double y) const { return int(y / page_height()); }
    // Below the text so far, what is left of its page. The end is that of the last line: a line
    // that did not fit is laid out on the next page, apart from its block's position.
    double space_left() const {
        const QTextBlock last = document_.lastBlock();
        document_.documentLayout()->blockBoundingRect(last); // lays the document out up to it
        const QTextLayout* layout = last.layout();
        double end = layout->position().y();
        if (layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(layout->lineCount() - 1);
            end += line.y() + line.height();
        }
        return (page_of(end) + 1) * page_height() - footer_height_ - end;
    }

    // A hazard table as pieces that fit their pages, each an object on a block of its own: the
    // first below the heading, each other at the top of a new page under `continued_title`. A
    // table whose first row does not fit below its heading moves to the next page with the
    // heading.
    void table(const HazardTableLayout& layout, const QTextBlock& heading,
               const QString& continued_title) {
        QFont font = document_.defaultFont();
        font.setPointSize(8);
        auto printed = std::make_shared<const PrintedTable>(
            printed_table_rows(layout), font, document_.pageSize().width(), points(2),
            document_.documentLayout()->paintDevice(), continued_title);
        // Room for the first piece's top margin and for the line an object stands on.
        const double slack = points(8);
        const double page_space = page_height() - footer_height_ - slack;
        if (printed->first_row_height(page_space) > space_left() - slack) {
            QTextBlockFormat new_page = heading.blockFormat();
            new_page.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(heading).setBlockFormat(new_page);
        }
        const std::vector<TablePiece> pieces = printed->pieces(space_left() - slack, page_space);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            QTextBlockFormat block;
            block.setTopMargin(i == 0 ? margin_points(4) : 0);
            if (i > 0) block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor_.insertBlock(block, small_);
            QTextCharFormat object;
            object.setObjectType(kTablePieceObjectType);
            object.setProperty(kTablePieceProperty, objects_.add_piece(printed, pieces[i]));
            cursor_.insertText(QString(QChar::ObjectReplacementCharacter), object);
        }
    }

    QTextDocument& document_;
    const CommunityReportInput& input_;
    QTextCursor cursor_;
    double footer_height_;
    ReportObjects& objects_;
    const std::vector<std::string> header_filters_;
    // The header filters the hazard tables are narrowed by, as normalized labels.
    const HeaderFilters table_filters_;
    QTextCharFormat body_, small_, note_;
};

// Draws the laid-out document page by page, with a footer line in the band the document leaves
// free at the bottom of each page; `page_done` is told after each page.
void print_pages(QTextDocument& document, QPdfWriter& writer, double footer_height,
                 const QString& footer, const std::function<void(int done, int pages)>& page_done) {
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("the PDF could not be started");
    const QSizeF page = document.pageSize();
    QFont footer_font = document.defaultFont();
    footer_font.setPointSize(7);
    const int pages = document.pageCount();
    for (int p = 0; p < pages; ++p) {
        if (p > 0) writer.newPage();
        painter.save();
        painter.translate(0, -p * page.height());
        // The body of the page alone: a block that begins the next page is not drawn clipped
        // here.
        document.drawContents(
            &painter, QRectF(0, p * page.height(), page.width(), page.height() - footer_height));
        painter.restore();
        painter.setFont(footer_font);
        painter.setPen(QColor("#555555"));
        painter.drawText(QRectF(0, page.height() - footer_height, page.width(), footer_height),
                         Qt::AlignRight | Qt::AlignBottom,
                         footer + " \u00B7 page " + QString::number(p + 1) + " of " +
                             QString::number(pages));
        page_done(p + 1, pages);
    }
    painter.end();
}

} // namespace

std::vector<ReportTract>
report_tracts(const std::vector<std::string>& selected_fips, const TractLookup& lookup,
              const std::function<std::string(const std::string& fips)>& color_for_fips) {
    std::vector<ReportTract> tracts;
    for (const std::string& fips : selected_fips)
        if (std::optional<TractRow> row = lookup.row_for_fips(Value::text(fips)))
            tracts.push_back({std::move(*row), color_for_fips(fips)});
    return tracts;
}

std::vector<std::string> header_filter_lines(const NormLabelSet& selected_systems,
                                             const NormLabelSet& selected_subsystems,
                                             const MitigationData& mitigation) {
    if (selected_systems.empty() && selected_subsystems.empty()) return {};
    // The names the hazard tables show, by normalized label: the systems and subsystems of
    // every hazard of the knowledge base.
    std::map<std::string, std::set<std::string>> shown_names;
    const LogFn quiet = [](LogParts) {};
    for (const Hazard& hazard : HAZARDS) {
        const std::string key = hazard_lookup_name(hazard.label);
        std::vector<std::string> names =
            systems_for_hazard_synthetic(key, mitigation.ontology, mitigation.hazard_df, quiet);
        for (std::string& name :
             assets_for_hazard(key, mitigation.ontology, mitigation.hazard_df, quiet))
            names.push_back(std::move(name));
        for (const std::string& name : names)
            shown_names[norm_label(name)].insert(name);
    }
    std::vector<std::string> lines;
    auto add = [&](const char* title, const NormLabelSet& labels) {
        if (labels.empty()) return;
        std::set<std::string> names; // std::string orders UTF-8 by code point
        for (const std::string& label : labels) {
            const auto found = shown_names.find(label);
            if (found == shown_names.end())
                names.insert(label);
            else
                names.insert(found->second.begin(), found->second.end());
        }
        lines.push_back(std::string(title) + ": " +
                        joined(std::vector<std::string>(names.begin(), names.end()), ", "));
    };
    add("Systems at-risk", selected_systems);
    add("Subsystems at-risk", selected_subsystems);
    return lines;
}

std::optional<std::string> save_community_report(const QString& path,
                                                 const CommunityReportInput& input,
                                                 const ReportProgress& progress) {
    // The first half of the way is laying the tracts out, the second drawing the pages.
    auto tell = [&](double done) {
        if (progress && !progress(done)) throw std::runtime_error("the report was cancelled");
    };
    return save_atomically(path, [&](QIODevice& file) {
        QPdfWriter writer(&file);
        writer.setResolution(kReportResolution);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                        QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                        QPageLayout::Millimeter));
        const QString title = QString(kApplicationName) + " " + kReportTitle;
        writer.setTitle(title);
        writer.setCreator(kApplicationName);

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        QFont font = document.defaultFont();
        font.setPointSize(9);
        // Latin text without ligatures, so "fi" stays two letters for search and copy.
        font.setStyleStrategy(QFont::PreferNoShaping);
        document.setDefaultFont(font);
        QTextOption wrapping = document.defaultTextOption();
        // A word longer than its column (a code, a link) is broken rather than cut off.
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(wrapping);
        document.setPageSize(writer.pageLayout().paintRectPixels(kReportResolution).size());
        const double footer_height = points(14);
        QTextFrameFormat root = document.rootFrame()->frameFormat();
        root.setMargin(0);
        root.setBottomMargin(margin_points(14));
        document.rootFrame()->setFrameFormat(root);

        QFont chart_font = font;
        chart_font.setPointSize(7);
        ReportObjects objects(chart_font);
        document.documentLayout()->registerHandler(kRadarObjectType, &objects);
        document.documentLayout()->registerHandler(kTablePieceObjectType, &objects);

        ReportBuilder builder(document, input, footer_height, objects);
        builder.title_page();
        builder.comparison_pages();
        const double tracts = double(std::max<std::size_t>(input.tracts.size(), 1));
        for (std::size_t i = 0; i < input.tracts.size(); ++i)
            builder.tract_section(
                i + 1, input.tracts[i], [&](std::size_t done, std::size_t tables) {
                    tell(0.5 * (double(i) + double(done) / double(tables)) / tracts);
                });
        tell(0.5);

        const QString footer = title + " \u00B7 " + input.date.toString(Qt::ISODate);
        print_pages(document, writer, footer_height,
                    input.page_note.empty() ? footer : qs(input.page_note) + " \u00B7 " + footer,
                    [&](int done, int pages) { tell(0.5 + 0.5 * done / pages); });
    });
}

} // namespace velmora

#include "community_report.moc"
