#include "filter/place_selector.h"

#include <algorithm>

#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

#include "filter/filters.h"

namespace velmora {

namespace {

// Enough for the longest state name and most county names.
constexpr int kShownCharacters = 16;
// A tool tip longer than this would cover the screen; it ends with an ellipsis instead.
constexpr int kToolTipCharacters = 500;

// A string list model that remembers the items it was given, to tell an unchanged list cheaply,
// and shows each item's text as its tool tip.
class SelectorItemsModel : public QStringListModel {
  public:
    using QStringListModel::QStringListModel;

    const std::vector<std::string>& items() const { return items_; }
    void set_items(const std::vector<std::string>& items) {
        QStringList texts;
        texts.reserve(int(items.size()));
        for (const std::string& item : items)
            texts.push_back(QString::fromStdString(item));
        items_ = items;
        setStringList(texts);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::ToolTipRole) return QStringListModel::data(index, role);
        const QString text = QStringListModel::data(index, Qt::DisplayRole).toString();
        if (text.size() <= kToolTipCharacters) return text;
        return text.left(kToolTipCharacters) + QChar(0x2026);
    }

  private:
    std::vector<std::string> items_;
};

} // namespace

PlaceSelector::PlaceSelector(QWidget* parent) : QComboBox(parent) {
    // A plain string list takes a list of the whole country's tracts at once, not item by item.
    setModel(new SelectorItemsModel(this));
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kShownCharacters);
    // Focus by click or Tab, never by the wheel.
    setFocusPolicy(Qt::StrongFocus);
}

void PlaceSelector::refill(const std::vector<std::string>& items, bool keep_choice) {
    auto* items_model = static_cast<SelectorItemsModel*>(model());
    const QSignalBlocker blocker(this);
    const std::string previous = currentText().toStdString();
    if (items_model->items() != items) items_model->set_items(items);
    int current = 0;
    if (keep_choice) {
        auto kept = std::find(items.begin(), items.end(), previous);
        if (kept == items.end()) kept = std::find(items.begin(), items.end(), kNoChoice);
        if (kept != items.end()) current = int(kept - items.begin());
    }
    setCurrentIndex(items.empty() ? -1 : current);
}

// As the toolkit paints a combo box, with the current text shortened to the room it has.
void PlaceSelector::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect text_room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, text_room.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// Without focus the wheel goes on to the widgets below, which scroll the window.
void PlaceSelector::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace velmora
