#pragma once
// The three parse forms of the response classes. Include only from the .cpp
// files that define response classes.
//
//   keyMembers  one member per key, read from the body when the answer is a
//               success and from its "data" object otherwise;
//   wholeBody   one record (or list of records) read from the whole body,
//               whatever the status said.
// Both run the base parse first; a JSON error is logged at error level under
// the class's parse function and ends the parse, keeping what was read. An
// answer that cannot be read in full is a failed response: a success answer
// becomes ok false with errmsg "invalid response: <error>" rather than a
// success whose members silently kept their defaults; a failed answer keeps
// the server's own message.
#include <nlohmann/json.hpp>

#include "JsonRules.h"
#include "Log.h"
#include "ResponseBase.h"

namespace ResponseParse {

inline void markUnreadable(ResponseBase& resp, const char* func, const nlohmann::json::exception& e)
{
    LOG_AS(func, spdlog::level::err, "{}", e.what());
    if (resp.ok) {
        resp.ok = false;
        resp.errmsg = std::string("invalid response: ") + e.what();
    }
}

// readKeys(src) reads each key of the class in order, typically with
// JsonRules::read(src, "key", member, func).
template <class ReadKeys>
void keyMembers(ResponseBase& resp, const nlohmann::json& body, const char* func, ReadKeys&& readKeys)
{
    resp.ResponseBase::parseResp(body);
    try {
        const nlohmann::json& src = resp.ok ? body : body.at("data");
        readKeys(src);
    } catch (const nlohmann::json::exception& e) {
        markUnreadable(resp, func, e);
    }
}

template <class Member>
void wholeBody(ResponseBase& resp, const nlohmann::json& body, const char* func, Member& member)
{
    resp.ResponseBase::parseResp(body);
    try {
        JsonRules::detail::convert(body, member);
    } catch (const nlohmann::json::exception& e) {
        markUnreadable(resp, func, e);
    }
}

}
