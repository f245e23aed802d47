/*
 * Gives any QComboBox the refill behaviour of a place selector. prepare_selector installs a
 * SelectorItemsModel, which remembers the vector it was given. refill_selector compares the new
 * items with that vector and swaps the model's strings only when they differ. It then picks the
 * current item with the box's signals blocked.
 */
#include "filter/selector_refill.h"

#include <algorithm>

#include <QComboBox>
#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>

#include "filter/filters.h"

namespace velmora {

namespace {

// A string list model that remembers the items it was given, to tell an unchanged list cheaply.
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

  private:
    std::vector<std::string> items_;
};

} // namespace

void prepare_selector(QComboBox* box) {
    box->setModel(new SelectorItemsModel(box));
    if (auto* view = qobject_cast<QListView*>(box->view())) view->setUniformItemSizes(true);
}

void refill_selector(QComboBox* box, const std::vector<std::string>& items, bool keep_choice) {
    auto* model = dynamic_cast<SelectorItemsModel*>(box->model());
    // A box that was never prepared gets its model here, so callers need not call prepare_selector
    // first.
    if (!model) {
        prepare_selector(box);
        model = static_cast<SelectorItemsModel*>(box->model());
    }
    const QSignalBlocker blocker(box);
    // The previous text is read before set_items resets the model and, with it, the current text.
    const std::string previous = box->currentText().toStdString();
    if (model->items() != items) model->set_items(items);
    int current = 0;
    if (keep_choice) {
        auto kept = std::find(items.begin(), items.end(), previous);
        // With previous "39001" and the new list {"None", "39003"}, "None" at index 0 becomes
        // current. When neither text is found, index 0 is used.
        if (kept == items.end()) kept = std::find(items.begin(), items.end(), kNoChoice);
        if (kept != items.end()) current = int(kept - items.begin());
    }
    // An empty list leaves no current item.
    box->setCurrentIndex(items.empty() ? -1 : current);
}

} // namespace velmora
