#pragma once
// Shared by the view models of small windows that send one request and close
// when it succeeds (alias, group name, device replacement).
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ClosingWindowDelegate.h"
#include "Log.h"
#include "ResponseBase.h"

namespace DialogRequest {

// A toast with the text, in the failure style unless success is true.
void toast(const std::string& text, bool success);
// The failure toast of an answer: its Chinese message when it has one.
void toastFailure(const ResponseBase& resp);

// A request callback that calls handler(view model, answer) only while the
// view model lives: an answer that arrives after its window closed does
// nothing.
template <class Resp, class VM, class Handler>
std::function<void(const Resp&)> whileAlive(const std::shared_ptr<VM>& vm, Handler handler)
{
    std::weak_ptr<VM> weak = vm;
    return [weak, handler = std::move(handler)](const Resp& resp) {
        auto self = weak.lock();
        if (!self) {
            LOG_DEBUG("self destroyed");
            return;
        }
        handler(*self, resp);
    };
}

// The usual end of such a request: the loading overlay off; on success the
// window closes and onSuccess runs, on failure the server's message shows and
// the window stays open.
template <class Resp, class VM>
std::function<void(const Resp&)> closeOnSuccess(const std::shared_ptr<VM>& vm, ClosingWindowDelegate* delegate,
                                               std::function<void()> onSuccess = {})
{
    return whileAlive<Resp>(vm, [delegate, onSuccess = std::move(onSuccess)](VM&, const Resp& resp) {
        delegate->showLoading(false);
        if (!resp.ok) {
            toastFailure(resp);
            return;
        }
        delegate->closeWindow();
        if (onSuccess)
            onSuccess();
    });
}

}
