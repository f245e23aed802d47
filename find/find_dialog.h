#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "community/log_line.h"
#include "find/find_index.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace velmora {

// The Find dialog: one line edit over a completion list of at most 50 places that follows every
// keystroke. Enter chooses the highlighted suggestion (the first when none is), a click chooses
// the one clicked, Up and Down move through the list from the line edit, Escape cancels.
class FindDialog : public QDialog {
    Q_OBJECT

  public:
    // The places a typed text suggests, best first (FindIndex::suggest).
    using Suggest = std::function<std::vector<FindSuggestion>(const std::string& typed)>;

    // Shows the dialog modally over `parent`; the chosen place, or nothing when cancelled.
    static std::optional<FindSuggestion> choose(QWidget* parent, Suggest suggest, LogFn log);

  private:
    FindDialog(QWidget* parent, Suggest suggest, LogFn log);

    void show_suggestions(const QString& typed);
    void choose_row(int row);
    void choose_current();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Suggest suggest_;
    LogFn log_;
    QLineEdit* edit_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<FindSuggestion> suggestions_; // the rows of the list
    std::optional<FindSuggestion> chosen_;
};

} // namespace velmora
