#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

// Common part of every server response: the transfer's verdict and the
// server's error envelope.
struct ResponseBase {
    bool ok = false;
    int errcode = -1;
    std::string errmsg = "Request Error";
    std::string errmsgcn = "请求失败";
    // The answer's HTTP status; 0 when no HTTP answer arrived (connection
    // refused or cut, TLS failure, time-out).
    int httpStatus = 0;

    // Reads "errcode", "errmsg" and "errmsgcn" from the body; the first JSON
    // error is logged and ends the read.
    // Responses are created with make_shared of their concrete class and never
    // destroyed through a ResponseBase pointer, so no virtual destructor.
    virtual void parseResp(const nlohmann::json& body);
};
