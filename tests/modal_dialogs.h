#pragma once

// Modal dialogs answered from a timer while they run their own event loop.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace velmora::testing {

// Polls (up to 30 s) for a visible modal widget of type T other than `not_this`, then acts on it.
template <class T>
void when_modal(std::function<void(T&)> act, QWidget* not_this = nullptr, int tries_left = 600) {
    QTimer::singleShot(50, [act, not_this, tries_left] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget || widget == not_this || !widget->isVisible()) {
            if (tries_left > 0)
                when_modal<T>(act, not_this, tries_left - 1);
            else
                ADD_FAILURE() << "no dialog came up";
            return;
        }
        act(*widget);
    });
}

} // namespace velmora::testing
