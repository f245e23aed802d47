#pragma once

#include <deque>
#include <functional>

#include <QObject>

namespace velmora {

// Holds back the calls that may rebuild the window while one of our dialogs runs its own event
// loop. A page call (a click queued during a redraw, say) delivered inside a dialog's loop would
// otherwise rebuild the tabs and free the very table whose header opened the dialog, or the
// download the save dialog is about. Held calls run in their order once the last dialog has
// returned, from the main event loop.
class DialogGate : public QObject {
  public:
    using QObject::QObject;

    // Runs the call now, or when the dialogs open now have returned.
    void run_or_hold(std::function<void()> call);

    // Runs a dialog (or anything that runs a nested event loop) and returns its result; calls
    // arriving meanwhile are held.
    template <class Dialog> decltype(auto) run_dialog(Dialog&& dialog) {
        const Opened opened(*this);
        return dialog();
    }

    // Forgets the calls held now.
    void drop_held() { held_.clear(); }

  private:
    // Counts a dialog from its start to its return, even when it throws.
    class Opened {
      public:
        explicit Opened(DialogGate& gate) : gate_(gate) { ++gate_.open_; }
        ~Opened() { gate_.closed(); }
        Opened(const Opened&) = delete;
        Opened& operator=(const Opened&) = delete;

      private:
        DialogGate& gate_;
    };

    void closed();
    void run_held();

    int open_ = 0;
    std::deque<std::function<void()>> held_;
};

} // namespace velmora
