#include "app/dialog_gate.h"

#include <QTimer>

namespace velmora {

void DialogGate::run_or_hold(std::function<void()> call) {
    if (open_ > 0 || !held_.empty()) {
        held_.push_back(std::move(call));
        return;
    }
    call();
}

void DialogGate::closed() {
    --open_;
    // The caller of the dialog is still on the stack: the held calls wait for the main loop.
    if (open_ == 0 && !held_.empty()) QTimer::singleShot(0, this, [this] { run_held(); });
}

void DialogGate::run_held() {
    while (open_ == 0 && !held_.empty()) {
        const std::function<void()> call = std::move(held_.front());
        held_.pop_front();
        call();
    }
}

} // namespace velmora
