/*
 * Fills the configuration, upgrade, media and upload responses. Most of them go through
 * ResponseParse: wholeBody puts the whole answer into one member, and keyMembers reads named keys.
 * GroupCustomizeSettingsResp walks the body itself and flattens two levels into one map of text.
 */
#include "CommonRespConfig.h"

#include "ResponseParse.h"

void GroupCustomizeSettingsResp::parseResp(const nlohmann::json& body)
{
    // The base part is parsed before the shape check, so it is filled even when the body is not an
    // object.
    ResponseBase::parseResp(body);
    if (!body.is_object())
        return;
    try {
        // Members are visited in ascending key order (the document's order);
        // the first value that is not a text ends the whole parse.
        for (const auto& group : body.items()) {
            if (!group.value().is_object())
                continue;
            // Keys can collide. Group "a" with setting "b_c" and group "a_b" with setting "c" both
            // give "a_b_c", and the group later in key order, "a_b", overwrites the other.
            for (const auto& setting : group.value().items())
                settings[group.key() + "_" + setting.key()] = JsonRules::detail::toString(setting.value());
        }
    } catch (const nlohmann::json::exception& e) {
        // Entries stored before the failing value stay in settings; the error is logged and not
        // passed on.
        LOG_AS("GroupCustomizeSettingsResp::parseResp", spdlog::level::err, "{}", e.what());
    }
}

void CheckUpgradeResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "CheckUpgradeResp::parseResp", body);
}

void GetMediaServersResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "GetMediaServersResp::parseResp", body);
}

void MediaServerSdpResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "MediaServerSdpResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "sdp", sdp, kFunc);
        JsonRules::read(src, "ticket", ticket, kFunc);
    });
}

void UploadTokensResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "UploadTokensResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "token", token, kFunc);
    });
}
