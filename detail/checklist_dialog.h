#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>

#include "mitigation/synthetic_systems.h"

class QCheckBox;

namespace velmora {

// The checklist behind a hazard table's header: one box per candidate label, pre-checked when
// its normalized form was chosen before, "Select all" and "Clear", and Apply (the default button,
// so Enter applies) and Cancel (so does Escape).
class ChecklistDialog : public QDialog {
  public:
    // Shows the dialog modally over `parent` and returns the texts of the checked boxes, exactly
    // as shown, when the user applies; none when the dialog is left otherwise.
    static std::optional<std::set<std::string>> ask(QWidget* parent, const std::string& title,
                                                    const std::vector<std::string>& items,
                                                    const NormLabelSet& selected);

  private:
    ChecklistDialog(QWidget* parent, const std::string& title,
                    const std::vector<std::string>& candidates, const NormLabelSet& preselected);
    std::set<std::string> checked() const;

    std::vector<std::string> candidates_;
    std::vector<QCheckBox*> boxes_;
};

} // namespace velmora
