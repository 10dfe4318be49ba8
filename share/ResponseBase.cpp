/*
 * Fills the error envelope from a JSON body. A body that is not an object, or a key that is
 * missing or null, leaves that field's default. A conversion error is logged instead of thrown,
 * and the fields read before it are kept.
 */
#include "ResponseBase.h"

#include "JsonRules.h"
#include "Log.h"

void ResponseBase::parseResp(const nlohmann::json& body)
{
    if (!body.is_object())
        return;
    // One guard for the three reads: the first error stops the base parse.
    try {
        auto it = body.find("errcode");
        if (it != body.end() && !it->is_null())
            errcode = JsonRules::detail::toInt32(*it);
        it = body.find("errmsg");
        if (it != body.end() && !it->is_null())
            errmsg = JsonRules::detail::toString(*it);
        it = body.find("errmsgcn");
        if (it != body.end() && !it->is_null())
            errmsgcn = JsonRules::detail::toString(*it);
    } catch (const nlohmann::json::exception& e) {
        LOG_AS("ResponseBase::parseResp", spdlog::level::err, "{}", e.what());
    }
}
