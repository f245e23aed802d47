// The detail block: the Community Data tab and one hazard tab per top hazard of the tract
// clicked last.
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include "app/my_app.h"

namespace velmora {

namespace {

// Each call makes a new read-only editor without a parent; addTab then gives it to the tab widget.
QTextEdit* read_only_text(const QString& html) {
    auto* text = new QTextEdit;
    text->setReadOnly(true);
    text->setHtml(html);
    return text;
}

// Removes every tab and discards its page.
void clear_tabs(QTabWidget* tabs) {
    // Takes index 0 until the widget is empty. Each page is deleted once control is back in the
    // event loop, so none goes while one of its handlers may still be running.
    while (tabs->count() > 0) {
        QWidget* page = tabs->widget(0);
        tabs->removeTab(0);
        page->deleteLater();
    }
}

} // namespace

// Replaces every tab, hazard tabs included, with a single Community Data tab that reads html as
// UTF-8.
void MyApp::_show_community_text(const char* html) {
    clear_tabs(detail_tabs);
    detail_tabs->addTab(read_only_text(QString::fromUtf8(html)), "Community Data");
}

void MyApp::_update_info_and_table_from_row(const TractRow& row) {
    // The top hazards are computed once and passed to both the texts and the tab rebuild, so the
    // Community Data tab and the hazard tabs name the same hazards.
    const std::vector<TopHazard> top = top_hazards(row, hazard_limit);
    const CommunityDataTexts texts = community_data_texts(
        row, top, hazard_limit, [this](const Value& code) { return _row_for_fips(code); },
        [this](const Value& code) { return _format_twin_label(code); });
    _rebuild_selected_community_tabs(row, texts, top);
}

void MyApp::_rebuild_selected_community_tabs(const TractRow& row, const CommunityDataTexts& texts,
                                             const std::vector<TopHazard>& top) {
    // Community Data comes first, then one hazard table per top hazard, in the order of top, each
    // titled by its label.
    clear_tabs(detail_tabs);
    detail_tabs->addTab(_make_community_data_tab(row, texts), "Community Data");
    for (const TopHazard& hazard : top)
        detail_tabs->addTab(_make_hazard_table_widget(hazard.label),
                            QString::fromStdString(hazard.label));
}

QTextEdit* MyApp::_make_community_data_tab(const TractRow& row,
                                           const CommunityDataTexts& texts) const {
    return read_only_text(QString::fromStdString(community_data_html(row, texts)));
}

} // namespace velmora
