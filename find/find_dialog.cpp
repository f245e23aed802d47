/*
 * Shows a modal place picker. choose builds the dialog, runs exec and returns chosen_ only when
 * the dialog was accepted. Each edit of the text calls suggest_ and rebuilds the list.
 * suggestions_ is kept row for row with the list, so a row number picks its entry. Enter, a click
 * and Up/Down held in the line edit all end in choose_row.
 */
#include "find/find_dialog.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace velmora {

std::optional<FindSuggestion> FindDialog::choose(QWidget* parent, Suggest suggest, LogFn log) {
    FindDialog dialog(parent, std::move(suggest), std::move(log));
    // A rejected dialog (Escape or close) gives nothing. chosen_ is set only in choose_row, just
    // before accept.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen_;
}

FindDialog::FindDialog(QWidget* parent, Suggest suggest, LogFn log)
    : QDialog(parent), suggest_(std::move(suggest)), log_(std::move(log)) {
    setWindowTitle("Find Tract, ZIP or County");
    resize(520, 420);
    edit_ = new QLineEdit;
    edit_->setObjectName("findText");
    edit_->setPlaceholderText("Tract FIPS, ZIP code, county or state");
    edit_->setClearButtonEnabled(true);
    // The filter sees Up and Down before the line edit handles them.
    edit_->installEventFilter(this);
    list_ = new QListWidget;
    list_->setObjectName("findSuggestions");
    list_->setFocusPolicy(Qt::NoFocus); // typing stays in the line edit
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(list_);

    connect(edit_, &QLineEdit::textChanged, this, &FindDialog::show_suggestions);
    connect(edit_, &QLineEdit::returnPressed, this, &FindDialog::choose_current);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose_row(list_->row(item)); });
}

// Runs on every keystroke, within the dialog's own event loop.
void FindDialog::show_suggestions(const QString& typed) {
    run_guarded("find suggestions", log_, [&] {
        std::vector<FindSuggestion> found = suggest_(typed.toStdString());
        // suggestions_ changes only after suggest_ has returned.
        suggestions_ = std::move(found);
        list_->clear();
        for (const FindSuggestion& suggestion : suggestions_)
            list_->addItem(QString::fromStdString(suggestion.label));
        // The first row is highlighted so Enter takes the best suggestion.
        if (!suggestions_.empty()) list_->setCurrentRow(0);
    });
}

void FindDialog::choose_row(int row) {
    // A row outside the list, such as -1 or any row of an empty list, is ignored and the dialog
    // stays open.
    if (row < 0 || row >= int(suggestions_.size())) return;
    chosen_ = suggestions_[std::size_t(row)];
    accept();
}

void FindDialog::choose_current() {
    // With no current row, row 0 is tried. With an empty list, nothing is chosen.
    choose_row(list_->currentRow() >= 0 ? list_->currentRow() : 0);
}

bool FindDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress && list_->count() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int step = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
        if (step != 0) {
            // With 5 rows and row 4 current, Down gives clamp(5, 0, 4) = 4. Returning true keeps
            // the key from the line edit.
            list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, list_->count() - 1));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace velmora
