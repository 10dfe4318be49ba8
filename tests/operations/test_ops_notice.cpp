// Notice, news, message and feedback operations against the local stand-in.
#include <gtest/gtest.h>

#include "OpsTableA.h"

using namespace OpsTable;

namespace {

// count and beforeId are copied into the lambda so that they outlive this helper. An empty
// beforeId asks for the newest page, and then only count goes into the query.
Send pushMsgs(int count, std::string beforeId, std::function<void(const GetPushMsgsResp&)> check)
{
    return op<GetPushMsgsResp>([=](auto cb) { CommonRequest().getPushMsgs(count, beforeId, cb); }, std::move(check));
}

// The check looks only at total 3, so rows built with this helper exercise the query. An empty
// filter is left out of it; for example ("", "支付问题") sends only type.
Send faqs(std::string gameType, std::string type)
{
    return op<GetFAQsResp>([=](auto cb) { CommonRequest().getFAQs(gameType, type, cb); },
                           [](const GetFAQsResp& r) {
                               EXPECT_TRUE(r.ok);
                               EXPECT_EQ(r.body.total, 3);
                           });
}

// The record sent by postFeedbacks. Every field, including the empty target_user_id, must appear
// as its own key in the expected body, so changing a value here means changing that body too.
CommonDataType::Feedback demoFeedback()
{
    CommonDataType::Feedback f;
    f.description = "画面卡顿";
    f.images = { "https://127.0.0.1/uploads/fb-1.png" };
    f.contact = "13800000000";
    f.tags = { "卡顿" };
    f.target_user_id = "";
    f.game_type = "cloudphone";
    return f;
}

}

class NoticeOps : public OpsTableTest { };

// Rows that end at kNoBody use the default answer. Rows that add answer(...) and a log check
// replace that answer and inspect what parsing wrote.
TEST_F(NoticeOps, RequestsAndAnswers)
{
    const std::vector<Row> rows = {
        { "getAnnouncements goes out without the bearer token",
          op<GetAnnouncementsResp>([](auto cb) { CommonRequest().getAnnouncements(cb); },
                                   [](const GetAnnouncementsResp& r) {
                                       EXPECT_TRUE(r.ok);
                                       EXPECT_EQ(r.notice_id, "nt-301");
                                       // content is matched by a substring, so the rest of the
                                       // announcement text may change without breaking the row.
                                       EXPECT_NE(r.content.find("维护"), std::string::npos);
                                   }),
          "GET", "/api/v1/notices/@current", {}, kNoBody },
        { "getNews",
          op<GetNewsResp>([](auto cb) { CommonRequest().getNews(cb); },
                          [](const GetNewsResp& r) {
                              EXPECT_TRUE(r.ok);
                              EXPECT_EQ(r.body.id, "news-88");
                              EXPECT_EQ(r.body.valid_end_time, 1893456000);
                          }),
          "GET", "/api/v2/news/@current", {}, kNoBody },
        { "getPushMsgs from the newest sends only the count",
          pushMsgs(20, "",
                   [](const GetPushMsgsResp& r) {
                       EXPECT_TRUE(r.ok);
                       EXPECT_EQ(r.no_read_num, 2);
                       // ASSERT runs before messages[2] is indexed, so a shorter list stops the
                       // row instead of reading past the end.
                       ASSERT_EQ(r.messages.size(), 3u);
                       EXPECT_EQ(r.messages[0].id, "msg-503");
                       EXPECT_EQ(r.messages[2].status, 1);
                   }),
          "GET", "/api/v2/push_msgs", { { "count", "20" } }, kNoBody },
        { "getPushMsgs before a message",
          pushMsgs(20, "msg-502", [](const GetPushMsgsResp& r) { EXPECT_TRUE(r.ok); }), "GET", "/api/v2/push_msgs",
          { { "count", "20" }, { "before_id", "msg-502" } }, kNoBody },
        { "a message page without messages keeps the count read before",
          pushMsgs(20, "",
                   [](const GetPushMsgsResp& r) {
                       // Only no_read_num is present, so it reads as 4 and messages stays empty.
                       // The missing messages key writes one trace line.
                       EXPECT_TRUE(r.ok);
                       EXPECT_EQ(r.no_read_num, 4);
                       EXPECT_TRUE(r.messages.empty());
                   }),
          "GET", "/api/v2/push_msgs", { { "count", "20" } }, kNoBody,
          answer("GET", "/api/v2/push_msgs", { { "no_read_num", 4 } }),
          [](const LogCapture& log) {
              // Exactly one missing-key line is allowed, so parsing must not report no_read_num or
              // any other key as absent.
              EXPECT_EQ(log.count("key doesn't exist"), 1u);
              EXPECT_TRUE(log.contains("trace|GetPushMsgsResp::parseResp|key doesn't exist messages"));
          } },
        { "markMsgsRead",
          op<MarkMsgsReadResp>([](auto cb) { CommonRequest().markMsgsRead({ "msg-503", "msg-502" }, cb); },
                               [](const MarkMsgsReadResp& r) {
                                   // With the default answer has_no_read comes back as the integer
                                   // 0.
                                   EXPECT_TRUE(r.ok);
                                   EXPECT_EQ(r.has_no_read, 0);
                               }),
          "POST", "/api/v2/push_msgs", {}, Json { { "id_arr", { "msg-503", "msg-502" } } } },
        { "markMsgsRead with no ids sends an empty array; a boolean answer reads as 1",
          op<MarkMsgsReadResp>([](auto cb) { CommonRequest().markMsgsRead({}, cb); },
                               [](const MarkMsgsReadResp& r) {
                                   // The boolean true in has_no_read is read as 1. An empty id
                                   // list still goes out as an empty id_arr array rather than a
                                   // missing key.
                                   EXPECT_TRUE(r.ok);
                                   EXPECT_EQ(r.has_no_read, 1);
                               }),
          "POST", "/api/v2/push_msgs", {}, Json { { "id_arr", Json::array() } },
          answer("POST", "/api/v2/push_msgs", { { "has_no_read", true } }) },
        { "getFAQs without filters sends no query",
          op<GetFAQsResp>([](auto cb) { CommonRequest().getFAQs("", "", cb); },
                          [](const GetFAQsResp& r) {
                              // With both filters empty the request carries no query. The default
                              // answer holds two types and three questions.
                              EXPECT_TRUE(r.ok);
                              EXPECT_EQ(r.body.types.size(), 2u);
                              ASSERT_EQ(r.body.questions.size(), 3u);
                              EXPECT_EQ(r.body.questions[0].question_id, "q-11");
                          }),
          "GET", "/api/v1/questions", {}, kNoBody },
        { "getFAQs with both filters", faqs("cloudphone", "使用问题"), "GET", "/api/v1/questions",
          { { "game_type", "cloudphone" }, { "type", "使用问题" } }, kNoBody },
        { "getFAQs with only a type", faqs("", "支付问题"), "GET", "/api/v1/questions", { { "type", "支付问题" } },
          kNoBody },
        { "postFeedbacks writes every key of the record",
          op<PostFeedbacksResp>([](auto cb) { CommonRequest().postFeedbacks(demoFeedback(), cb); },
                                [](const PostFeedbacksResp& r) {
                                    EXPECT_TRUE(r.ok);
                                    EXPECT_EQ(r.feedback_id, "fb-7001");
                                    // The whole vector is compared, so both the count and the
                                    // order of the ids matter.
                                    EXPECT_EQ(r.customer_service_user_ids, std::vector<std::string> { "cs-2001" });
                                }),
          "POST", "/api/v2/feedbacks", {},
          Json { { "description", "画面卡顿" },
                 { "images", { "https://127.0.0.1/uploads/fb-1.png" } },
                 { "contact", "13800000000" },
                 { "tags", { "卡顿" } },
                 { "target_user_id", "" },
                 { "game_type", "cloudphone" } } },
        { "exclusiveCustomerService",
          op<ExclusiveCustomerServiceResp>([](auto cb) { CommonRequest().exclusiveCustomerService(cb); },
                                           [](const ExclusiveCustomerServiceResp& r) {
                                               EXPECT_TRUE(r.ok);
                                               EXPECT_TRUE(r.exclusive_customer_service);
                                               EXPECT_TRUE(r.is_shown);
                                           }),
          "GET", "/api/v2/doruvidivaz/exclusive_customer_service", {}, kNoBody },
        { "a number where a boolean belongs stops the parse and fails the response",
          op<ExclusiveCustomerServiceResp>([](auto cb) { CommonRequest().exclusiveCustomerService(cb); },
                                           [](const ExclusiveCustomerServiceResp& r) {
                                               // exclusive_customer_service given as 1 where a
                                               // boolean belongs stops the parse. The library's
                                               // type message lands in errmsg and ok is false, and
                                               // is_shown stays false although the answer has true,
                                               // because parsing never reached it.
                                               EXPECT_FALSE(r.ok);
                                               EXPECT_NE(r.errmsg.find("type must be boolean, but is number"),
                                                         std::string::npos)
                                                   << r.errmsg;
                                               EXPECT_FALSE(r.exclusive_customer_service);
                                               EXPECT_FALSE(r.is_shown);
                                           }),
          "GET", "/api/v2/doruvidivaz/exclusive_customer_service", {}, kNoBody,
          answer("GET", "/api/v2/doruvidivaz/exclusive_customer_service",
                 { { "exclusive_customer_service", 1 }, { "is_shown", true } }),
          [](const LogCapture& log) {
              // This parser must write exactly one error line for the failure.
              EXPECT_EQ(log.count("error|ExclusiveCustomerServiceResp::parseResp|"), 1u);
          } },
    };
    runRows(rows);
}
