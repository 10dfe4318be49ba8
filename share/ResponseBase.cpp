#include "ResponseBase.h"

#include <nlohmann/json.hpp>

#include "Log.h"

void ResponseBase::parseResp(const nlohmann::json& body)
{
    if (!body.is_object())
        return;
    try {
        auto it = body.find("errcode");
        if (it != body.end() && !it->is_null()) {
            if (it->is_boolean())
                errcode = it->get<bool>() ? 1 : 0;
            else
                errcode = it->get<int>();
        }
        it = body.find("errmsg");
        if (it != body.end() && !it->is_null())
            errmsg = it->get<std::string>();
        it = body.find("errmsgcn");
        if (it != body.end() && !it->is_null())
            errmsgcn = it->get<std::string>();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
    }
}
