// The checklist that narrows the hazard tables to chosen systems or subsystems.
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/my_app.h"
#include "detail/hazard_table_layout.h"

namespace velmora {

std::optional<std::set<std::string>>
MyApp::_multi_select_dialog(const std::string& title, const std::vector<std::string>& items,
                            const NormLabelSet& selected_set) {
    const std::vector<std::string> candidates = checklist_candidates(items);
    NormLabelSet preselected;
    for (const std::string& label : selected_set)
        preselected.insert(norm_label(std::string_view(label)));

    QDialog dialog(this);
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.resize(520, 520);
    auto* layout = new QVBoxLayout(&dialog);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    auto* list_layout = new QVBoxLayout(list);
    std::vector<QCheckBox*> boxes;
    for (const std::string& candidate : candidates) {
        // "&&" shows an ampersand of the data instead of making it a shortcut.
        auto* box = new QCheckBox(QString::fromStdString(candidate).replace("&", "&&"));
        box->setChecked(preselected.count(norm_label(std::string_view(candidate))) > 0);
        list_layout->addWidget(box);
        boxes.push_back(box);
    }
    list_layout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    auto* select_all = new QPushButton("Select all");
    auto* clear = new QPushButton("Clear");
    auto* apply = new QPushButton("Apply");
    auto* cancel = new QPushButton("Cancel");
    // Enter applies the choice; the other buttons are pressed by a click or their mnemonic only.
    for (QPushButton* button : {select_all, clear, cancel})
        button->setAutoDefault(false);
    apply->setDefault(true);
    buttons->addWidget(select_all);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    auto check_all = [&boxes](bool checked) {
        for (QCheckBox* box : boxes)
            box->setChecked(checked);
    };
    connect(select_all, &QPushButton::clicked, &dialog, [&] { check_all(true); });
    connect(clear, &QPushButton::clicked, &dialog, [&] { check_all(false); });
    connect(apply, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    if (dialog_gate_.run_dialog([&] { return dialog.exec(); }) != QDialog::Accepted)
        return std::nullopt;
    std::set<std::string> chosen;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked()) chosen.insert(candidates[i]);
    return chosen;
}

} // namespace velmora
