#pragma once
// Completion delivery shared by the models.
#include <functional>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "ModelResult.h"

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

// A response handler that hands the caller the result made from the response
// and the operation's Res, which fill(resp, res) fills from a successful
// answer (a failed one leaves it default). It holds only the callback.
template <class Res, class Resp, class Fill>
std::function<void(const Resp&)> reply(ModelCallback<Res> callback, Fill fill)
{
    return [callback = std::move(callback), fill = std::move(fill)](const Resp& resp) {
        if (!callback)
            return;
        Res res;
        if (resp.ok)
            fill(resp, res);
        callback(ModelResult(resp), std::move(res));
    };
}

// The same for an operation whose Res carries nothing.
template <class Res, class Resp>
std::function<void(const Resp&)> reply(ModelCallback<Res> callback)
{
    return reply<Res, Resp>(std::move(callback), [](const Resp&, Res&) { });
}

}
