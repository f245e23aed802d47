#pragma once

#include <array>

#include <QWidget>

#include "community/reference_tables.h"
#include "filter/filter_view.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class PlaceSelector;

// The filter block: the four place selectors with their labels and Tribal Communities, the
// eighteen hazard boxes and Electrical Reliability, and Reset; also the count label, which the
// window places under the top row. It owns these controls and shows what the controller gives
// it, without running a handler. A user's change of a control is passed on by a signal.
class FilterPanel : public QWidget, public FilterView {
    Q_OBJECT

  public:
    explicit FilterPanel(QWidget* parent = nullptr);

    FilterState filter_state() const override;
    void show_start(const PlaceLists& lists) override;
    void show_places_of_state(const std::vector<std::string>& counties,
                              const std::vector<std::string>& zips,
                              const std::vector<std::string>& tracts) override;
    void show_zips(const std::vector<std::string>& zips) override;
    void show_tracts(const std::vector<std::string>& tracts) override;
    void show_count(std::size_t rows) override;
    void choose(PlaceField field, const std::string& text) override;
    void uncheck(std::size_t box) override;

    PlaceSelector* state() const { return state_; }
    PlaceSelector* county() const { return county_; }
    PlaceSelector* zip() const { return zip_; }
    PlaceSelector* tract() const { return tract_; }
    QCheckBox* tribal() const { return tribal_; }
    QCheckBox* hazard_box(std::size_t hazard) const { return hazard_boxes_[hazard]; }
    QCheckBox* reliability() const { return reliability_; }
    QPushButton* reset_button() const { return reset_; }
    QLabel* count_label() const { return count_label_; }

  signals:
    // A check box changed.
    void filterChanged();
    void stateChanged();
    void countyChanged();
    void zipChanged();
    void tractChanged(const QString& text);
    void resetClicked();

  private:
    QGridLayout* build_place_grid();
    QVBoxLayout* build_check_boxes();
    QCheckBox* check_box(std::size_t box) const;

    PlaceSelector *state_, *county_, *zip_, *tract_;
    QCheckBox* tribal_;
    std::array<QCheckBox*, HAZARDS.size()> hazard_boxes_{};
    QCheckBox* reliability_;
    QPushButton* reset_;
    QLabel* count_label_;
};

} // namespace velmora
