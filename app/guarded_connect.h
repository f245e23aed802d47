#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include <QObject>

#include "community/log_line.h"

namespace velmora {

// Connects a user action to a signal so that nothing the action throws reaches the event loop:
// a failure is logged as one line (run_guarded) and the window stays as usable as before. Every
// user action the window wires goes through here. The action takes the signal's arguments, or
// none.
template <class Sender, class Signal, class Action>
QMetaObject::Connection guarded_connect(Sender* sender, Signal signal, QObject* context,
                                        std::string what, LogFn log, Action action) {
    return QObject::connect(sender, signal, context,
                            [what = std::move(what), log = std::move(log),
                             action = std::move(action)](const auto&... arguments) {
                                run_guarded(what, log, [&] {
                                    if constexpr (std::is_invocable_v<const Action&>)
                                        action();
                                    else
                                        action(arguments...);
                                });
                            });
}

} // namespace velmora
