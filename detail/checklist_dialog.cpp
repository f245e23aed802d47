/*
 * Builds and runs a modal checklist of candidate labels and returns the ones the user leaves
 * checked. ask normalizes the earlier choice, passes the items through checklist_candidates and
 * runs the dialog. The constructor makes one checkbox per candidate and keeps boxes_ parallel to
 * candidates_, so checked() can map box i back to candidate i. Select all and Clear act on every
 * box, Apply accepts and Cancel rejects.
 */
#include "detail/checklist_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "detail/hazard_table_layout.h"

namespace velmora {

std::optional<std::set<std::string>> ChecklistDialog::ask(QWidget* parent, const std::string& title,
                                                          const std::vector<std::string>& items,
                                                          const NormLabelSet& selected) {
    // Both sides are compared through norm_label, so an earlier choice matches a candidate
    // whenever their normalized forms agree.
    NormLabelSet preselected;
    for (const std::string& label : selected)
        preselected.insert(norm_label(std::string_view(label)));
    ChecklistDialog dialog(parent, title, checklist_candidates(items), preselected);
    // Any close other than Apply, such as Cancel, Escape or the window's close button, gives no
    // result.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.checked();
}

ChecklistDialog::ChecklistDialog(QWidget* parent, const std::string& title,
                                 const std::vector<std::string>& candidates,
                                 const NormLabelSet& preselected)
    : QDialog(parent), candidates_(candidates) {
    setWindowTitle(QString::fromStdString(title));
    resize(520, 520);
    auto* layout = new QVBoxLayout(this);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    auto* list_layout = new QVBoxLayout(list);
    for (const std::string& candidate : candidates_) {
        // "&&" shows an ampersand of the data instead of making it a shortcut.
        auto* box = new QCheckBox(QString::fromStdString(candidate).replace("&", "&&"));
        // The box is checked when the candidate's normalized form is in the preselected set. The
        // box text itself shows the raw candidate.
        box->setChecked(preselected.count(norm_label(std::string_view(candidate))) > 0);
        list_layout->addWidget(box);
        // boxes_ grows in the same order as candidates_, and checked() relies on index i naming
        // the same candidate in both.
        boxes_.push_back(box);
    }
    // The stretch keeps a short list at the top of the scroll area instead of spreading the boxes
    // over its height.
    list_layout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    auto* select_all = new QPushButton("Select all");
    auto* clear = new QPushButton("Clear");
    auto* apply = new QPushButton("Apply");
    auto* cancel = new QPushButton("Cancel");
    // Enter applies the choice; the other buttons are pressed by a click only.
    for (QPushButton* button : {select_all, clear, cancel})
        button->setAutoDefault(false);
    apply->setDefault(true);
    buttons->addWidget(select_all);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // boxes_ is read at click time, so the lambda acts on every box created above.
    auto check_all = [this](bool checked) {
        for (QCheckBox* box : boxes_)
            box->setChecked(checked);
    };
    connect(select_all, &QPushButton::clicked, this, [check_all] { check_all(true); });
    connect(clear, &QPushButton::clicked, this, [check_all] { check_all(false); });
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::set<std::string> ChecklistDialog::checked() const {
    std::set<std::string> chosen;
    // The result holds candidate strings rather than box texts, so a doubled ampersand never
    // reaches it.
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->isChecked()) chosen.insert(candidates_[i]);
    return chosen;
}

} // namespace velmora
