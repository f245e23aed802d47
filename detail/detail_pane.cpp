#include "detail/detail_pane.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "detail/checklist_dialog.h"
#include "detail/compare_tab.h"
#include "detail/hazard_table_widget.h"

namespace velmora {

namespace {

constexpr const char* kDetailTabsStyle =
    "QTabWidget::pane { border: 1px solid #C0C0C0; background: white; }"
    "QTabBar::tab { background: #EAEAEA; border: 1px solid #C0C0C0; padding: 8px 16px; "
    "margin-right: 2px; min-width: 170px; }"
    "QTabBar::tab:selected { background: white; font-weight: bold; }";

} // namespace

DetailPane::DetailPane(std::function<QPixmap()> header_icon, QWidget* parent)
    : QWidget(parent), header_icon_(std::move(header_icon)) {
    setObjectName("table_container");
    setMinimumWidth(60);
    auto* block = new QVBoxLayout(this);
    block->setObjectName("table_block");
    block->setSpacing(4);
    block->setContentsMargins(8, 0, 0, 0);

    title_ = new QLabel("Hazard and Mitigations Table");
    title_->setObjectName("haz_table_title");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // The title names a place from the data file: shown as text, never read as markup.
    title_->setTextFormat(Qt::PlainText);

    tabs_ = new QTabWidget;
    tabs_->setObjectName("detail_tabs");
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(true);
    tabs_->setElideMode(Qt::ElideNone);
    tabs_->tabBar()->setUsesScrollButtons(true);
    tabs_->tabBar()->setExpanding(false);
    tabs_->setStyleSheet(kDetailTabsStyle);

    compare_ = new CompareTab;
    tabs_->addTab(compare_, "Compare");
    connect(compare_, &CompareTab::removeRequested, this, &DetailPane::removeFromSelection);

    block->addWidget(title_);
    block->addWidget(tabs_);
}

// The pages go when control is back in the event loop, never while a handler of theirs may
// still run.
void DetailPane::clear_tabs() {
    while (tabs_->count() > 1) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        page->deleteLater();
    }
}

void DetailPane::show_title(const std::string& title) {
    title_->setText(QString::fromStdString(title));
}

void DetailPane::show_text(const std::string& html) {
    show_tract(html, {});
}

// Whoever watches the comparison while clicking tracts keeps watching it; otherwise the
// Community Data tab comes first.
void DetailPane::show_tract(const std::string& community_html,
                            const std::vector<HazardTab>& hazards) {
    // Alone, before the first rebuild, the Compare tab is current without being chosen.
    const bool comparing = tabs_->count() > 1 && tabs_->currentWidget() == compare_;
    clear_tabs();
    show_community_data(community_html);
    int at = 1;
    for (const HazardTab& hazard : hazards)
        tabs_->insertTab(at++, hazard_page(hazard), QString::fromStdString(hazard.label));
    tabs_->setCurrentWidget(comparing ? compare_ : tabs_->widget(0));
}

void DetailPane::replace_hazard_tabs(const std::vector<HazardTab>& hazards,
                                     const std::string& current_label) {
    for (const HazardTab& hazard : hazards) {
        const QString label = QString::fromStdString(hazard.label);
        for (int index = 1; index < tabs_->count() - 1; ++index) {
            if (tabs_->tabText(index) != label) continue;
            QWidget* old = tabs_->widget(index);
            tabs_->removeTab(index);
            old->deleteLater();
            tabs_->insertTab(index, hazard_page(hazard), label);
            break;
        }
    }
    const QString current = QString::fromStdString(current_label);
    for (int index = 1; index < tabs_->count() - 1; ++index)
        if (tabs_->tabText(index) == current) tabs_->setCurrentIndex(index);
}

void DetailPane::show_comparison(const ComparisonTable& comparison) {
    compare_->show_comparison(comparison);
}

std::optional<std::set<std::string>>
DetailPane::ask_checklist(const std::string& title, const std::vector<std::string>& items,
                          const NormLabelSet& preselected) {
    return ChecklistDialog::ask(window(), title, items, preselected);
}

void DetailPane::show_community_data(const std::string& html) {
    auto* text = new QTextEdit;
    text->setReadOnly(true);
    text->setHtml(QString::fromStdString(html));
    tabs_->insertTab(0, text, "Community Data");
}

QWidget* DetailPane::hazard_page(const HazardTab& hazard) {
    QTableWidget* table = make_hazard_table(hazard, header_icon_());
    const QString label = QString::fromStdString(hazard.label);
    // Passed on once the header's own click handling has ended: the checklist then runs its
    // event loop from the main loop, not inside the header that the answer may replace.
    connect(
        table->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this, label](int column) { emit headerClicked(label, column); }, Qt::QueuedConnection);
    return table;
}

} // namespace velmora
