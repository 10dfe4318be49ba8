#pragma once
#include <functional>
#include <string>

struct ResponseBase;

// Outcome of a model operation, handed to its callback first.
struct ModelResult {
    bool success = false;
    int code = -1;
    std::string message = "internal error";
    // The HTTP status of the answer behind the result; 0 when there was no
    // HTTP answer (or the result did not come from a request).
    int httpStatus = 0;

    ModelResult() = default;
    explicit ModelResult(const ResponseBase& resp);
    explicit ModelResult(std::string msg);
};

// The callback of a model operation: the result, then the operation's own
// record (Ns::Op::Res). Invoked at most once, on the GUI thread.
template <class Res>
using ModelCallback = std::function<void(ModelResult, Res)>;
