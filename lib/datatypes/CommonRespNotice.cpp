/*
 * Fills the notice, message, FAQ, feedback and customer-service responses. News and FAQs take the
 * whole answer into body through wholeBody. The rest name their keys in a keyMembers lambda, and
 * each is tagged with its own static trace name.
 */
#include "CommonRespNotice.h"

#include "ResponseParse.h"

void GetAnnouncementsResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetAnnouncementsResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "content", content, kFunc);
        JsonRules::read(src, "notice_id", notice_id, kFunc);
    });
}

void GetNewsResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "GetNewsResp::parseResp", body);
}

void GetPushMsgsResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetPushMsgsResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        // no_read_num is read as its own key and is not derived from messages.
        JsonRules::read(src, "no_read_num", no_read_num, kFunc);
        JsonRules::read(src, "messages", messages, kFunc);
    });
}

void MarkMsgsReadResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "MarkMsgsReadResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        // This response carries only the has_no_read flag; no message list is read from it.
        JsonRules::read(src, "has_no_read", has_no_read, kFunc);
    });
}

void GetFAQsResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "GetFAQsResp::parseResp", body);
}

void PostFeedbacksResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "PostFeedbacksResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "customer_service_user_ids", customer_service_user_ids, kFunc);
        // customer_service_user_ids is read as a list and feedback_id as a single value, each
        // under its own key.
        JsonRules::read(src, "feedback_id", feedback_id, kFunc);
    });
}

void ExclusiveCustomerServiceResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "ExclusiveCustomerServiceResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "exclusive_customer_service", exclusive_customer_service, kFunc);
        JsonRules::read(src, "is_shown", is_shown, kFunc);
    });
}
