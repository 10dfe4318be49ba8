#pragma once
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "LogicRequest.h"
#include "ResponseBase.h"

// Base of the request-function groups: ties a fresh response object and the
// caller's typed callback to a new request.
class RequestFactory {
public:
    // A new request whose response is a fresh T; the callback receives that
    // T when the request has been answered (or has failed).
    template <class T>
    static LogicRequest createRequest(std::function<void(const T&)> cb);
};

template <class T>
LogicRequest RequestFactory::createRequest(std::function<void(const T&)> cb)
{
    static_assert(std::is_base_of<ResponseBase, T>::value, "responses derive from ResponseBase");
    std::shared_ptr<ResponseBase> resp = std::make_shared<T>();
    // The response is always the T made here, so the static cast is safe.
    RequestImpl::Callback adapter = [cb = std::move(cb)](std::shared_ptr<ResponseBase> r) {
        if (cb)
            cb(*std::static_pointer_cast<T>(r));
    };
    return LogicRequest(std::make_shared<RequestImpl>(std::move(resp), std::move(adapter)));
}
