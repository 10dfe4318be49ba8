#pragma once
// Completion delivery shared by the models.
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

namespace ModelAsync {

// Marks the moment the call that started an operation has returned. A
// completion that arrives before that (a request refused at once) would run
// inside its caller; afterReturn() posts it to the next turn of the event
// loop instead, so that no caller sees its callback run re-entrantly.
class ReturnGuard {
public:
    ReturnGuard()
        : m_returned(std::make_shared<bool>(false))
    {
    }
    ~ReturnGuard() { *m_returned = true; }
    ReturnGuard(const ReturnGuard&) = delete;
    ReturnGuard& operator=(const ReturnGuard&) = delete;

    std::shared_ptr<const bool> flag() const { return m_returned; }

private:
    std::shared_ptr<bool> m_returned;
};

// A response callback that runs handler(resp) at once when the starting call
// has returned, and otherwise on a copy of resp on the next turn.
template <class Resp, class Handler>
auto afterReturn(const ReturnGuard& guard, Handler handler)
{
    return [returned = guard.flag(), handler = std::move(handler)](const Resp& resp) {
        if (*returned) {
            handler(resp);
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handler, resp] { handler(resp); }, Qt::QueuedConnection);
    };
}

}
