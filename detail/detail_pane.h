#pragma once

#include <functional>

#include <QPixmap>
#include <QWidget>

#include "detail/detail_view.h"

class QLabel;
class QTabWidget;

namespace velmora {

class CompareTab;

// The detail block: a bold title naming the tract described over a tab widget with the
// "Community Data" tab, one table tab per top hazard and the "Compare" tab last. It owns these
// widgets and shows what the controller gives it; a click on a hazard table's first or second
// header is passed on as headerClicked, with the hazard's display label, and a tract the user
// takes out of the comparison as removeFromSelection.
class DetailPane : public QWidget, public DetailView {
    Q_OBJECT

  public:
    // `header_icon` gives the filter icon of the table headers each time a table is built.
    explicit DetailPane(std::function<QPixmap()> header_icon, QWidget* parent = nullptr);

    void show_title(const std::string& title) override;
    void show_text(const std::string& html) override;
    void show_tract(const std::string& community_html,
                    const std::vector<HazardTab>& hazards) override;
    void replace_hazard_tabs(const std::vector<HazardTab>& hazards,
                             const std::string& current_label) override;
    void show_comparison(const ComparisonTable& comparison) override;
    std::optional<std::set<std::string>> ask_checklist(const std::string& title,
                                                       const std::vector<std::string>& items,
                                                       const NormLabelSet& preselected) override;

    QLabel* title() const { return title_; }
    QTabWidget* tabs() const { return tabs_; }
    CompareTab* compare_tab() const { return compare_; }

  signals:
    void headerClicked(const QString& hazard_label, int column);
    void removeFromSelection(const QString& fips);

  private:
    void show_community_data(const std::string& html);
    // Removes every tab but Compare, which stays last.
    void clear_tabs();
    QWidget* hazard_page(const HazardTab& hazard);

    std::function<QPixmap()> header_icon_;
    QLabel* title_;
    QTabWidget* tabs_;
    CompareTab* compare_;
};

} // namespace velmora
