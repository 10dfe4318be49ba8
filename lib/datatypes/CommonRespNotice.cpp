#include "CommonRespNotice.h"

#include "ResponseParse.h"

namespace {

// A success answer whose members cannot be read is no usable answer: the
// response fails and says why. An error answer keeps the server's message.
void failUnreadable(ResponseBase& resp, const char* what)
{
    if (!resp.ok)
        return;
    resp.ok = false;
    resp.errmsg = std::string("invalid response: ") + what;
}

template <class ReadKeys>
void readKeys(ResponseBase& resp, const nlohmann::json& answer, const char* func, ReadKeys read)
{
    ResponseParse::keyMembers(resp, answer, func, [&](const nlohmann::json& src) {
        try {
            read(src);
        } catch (const nlohmann::json::exception& e) {
            failUnreadable(resp, e.what());
            throw;
        }
    });
}

// The whole-body member behind a reader that notes a failure before the
// common parse logs it.
template <class Member>
struct Checked {
    Member& member;
    ResponseBase& resp;
};

template <class Member>
void from_json(const nlohmann::json& j, Checked<Member>& checked)
{
    try {
        JsonRules::detail::convert(j, checked.member);
    } catch (const nlohmann::json::exception& e) {
        failUnreadable(checked.resp, e.what());
        throw;
    }
}

template <class Member>
void readBody(ResponseBase& resp, const nlohmann::json& answer, const char* func, Member& member)
{
    Checked<Member> checked { member, resp };
    ResponseParse::wholeBody(resp, answer, func, checked);
}

}

void GetAnnouncementsResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetAnnouncementsResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "content", content, kFunc);
        JsonRules::read(src, "notice_id", notice_id, kFunc);
    });
}

void GetNewsResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "GetNewsResp::parseResp", body);
}

void GetPushMsgsResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetPushMsgsResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "no_read_num", no_read_num, kFunc);
        JsonRules::read(src, "messages", messages, kFunc);
    });
}

void MarkMsgsReadResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "MarkMsgsReadResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "has_no_read", has_no_read, kFunc);
    });
}

void GetFAQsResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "GetFAQsResp::parseResp", body);
}

void PostFeedbacksResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "PostFeedbacksResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "customer_service_user_ids", customer_service_user_ids, kFunc);
        JsonRules::read(src, "feedback_id", feedback_id, kFunc);
    });
}

void ExclusiveCustomerServiceResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "ExclusiveCustomerServiceResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "exclusive_customer_service", exclusive_customer_service, kFunc);
        JsonRules::read(src, "is_shown", is_shown, kFunc);
    });
}
