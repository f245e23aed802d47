#pragma once

#include <string>
#include <vector>

#include <QComboBox>

namespace velmora {

// A place selector (State, County, ZIP, Census Tract). Its size does not follow its items: a
// name of any length from the data file neither widens the window nor hides the other controls.
// A current text that does not fit is shown shortened with an ellipsis; each item of the list
// carries its whole text as its tool tip. The wheel changes the choice only once the selector
// has focus (a click or Tab gives it), so scrolling the window over it changes no filter.
class PlaceSelector : public QComboBox {
  public:
    explicit PlaceSelector(QWidget* parent = nullptr);

    // Replaces the items with its signals blocked, so no handler runs. The first item becomes
    // current; with keep_choice the previous current text stays current when the new list holds
    // it, else "None". An unchanged list leaves the model alone.
    void refill(const std::vector<std::string>& items, bool keep_choice);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace velmora
