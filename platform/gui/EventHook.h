#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

namespace kr {

// Sees a widget's events before the widget does; the handler answers true to
// consume one. Lives as the widget's child, so it ends with the widget.
class EventHook : public QObject {
public:
    using Handler = std::function<bool(QEvent*)>;
    EventHook(QObject* target, Handler handler) : QObject(target), handler_(std::move(handler)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return watched == parent() && handler_(event);
    }

private:
    Handler handler_;
};

} // namespace kr
