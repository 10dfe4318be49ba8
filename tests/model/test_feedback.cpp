// Feedback model against the local operator stand-in: the question list as
// the server sends it (empty on failure) and the feedback post with its six
// members always written.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "FeedbackModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"

using nlohmann::json;

namespace {

// The question list is read from a version-1 path and feedback posts go to a version-2 path; each
// test finds its recorded requests by these exact strings, so a changed path shows up as zero
// requests.
const char* kQuestions = "/api/v1/questions";
const char* kFeedbacks = "/api/v2/feedbacks";

// Pairs the result of one model call with its typed response, so a test can check both once the
// wait is over.
template <class Res>
struct Answer {
    ModelResult result;
    Res res;
};

class FeedbackModelTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        model = std::make_shared<FeedbackModel>();
        model->init();
    }

    // Starts one question-list lookup and waits up to 15000 ms for its callback; on timeout the
    // failed expectation is recorded and a default Answer is returned, so the checks that follow
    // see empty values instead of throwing.
    Answer<Feedback::GetFAQs::Res> faqs()
    {
        std::optional<Answer<Feedback::GetFAQs::Res>> out;
        model->getFAQs([&out](ModelResult r, Feedback::GetFAQs::Res res) {
            out = Answer<Feedback::GetFAQs::Res> { std::move(r), std::move(res) };
        });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000)) << "no answer";
        return out.value_or(Answer<Feedback::GetFAQs::Res> {});
    }

    // Works like faqs for the feedback post; the feedback is moved into the model.
    Answer<Feedback::PostFeedback::Res> post(CommonDataType::Feedback feedback)
    {
        std::optional<Answer<Feedback::PostFeedback::Res>> out;
        model->postFeedback(std::move(feedback), [&out](ModelResult r, Feedback::PostFeedback::Res res) {
            out = Answer<Feedback::PostFeedback::Res> { std::move(r), res };
        });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000)) << "no answer";
        return out.value_or(Answer<Feedback::PostFeedback::Res> {});
    }

    std::shared_ptr<FeedbackModel> model;
};

}

// Total 3, two types and the ids q-11, q-12 and q-21 come from the server's default answer for
// this path, since this test sets no reply of its own.
TEST_F(FeedbackModelTest, QuestionsAsTheServerSendsThem)
{
    auto a = faqs();
    EXPECT_TRUE(a.result.success);
    EXPECT_EQ(a.res.total, 3);
    EXPECT_EQ(a.res.types, (std::vector<std::string> { "使用问题", "支付问题" }));
    ASSERT_EQ(a.res.questions.size(), 3u);
    EXPECT_EQ(a.res.questions[0].question_id, "q-11");
    EXPECT_EQ(a.res.questions[0].title, "云手机黑屏怎么办？");
    EXPECT_EQ(a.res.questions[0].content, "请尝试重启设备；如仍黑屏，请联系客服。");
    EXPECT_EQ(a.res.questions[0].create_time, 1704067200);
    EXPECT_EQ(a.res.questions[0].update_time, 1710000000);
    EXPECT_EQ(a.res.questions[0].rank, 1);
    EXPECT_EQ(a.res.questions[0].type, "使用问题");
    EXPECT_EQ(a.res.questions[1].question_id, "q-12");
    EXPECT_EQ(a.res.questions[2].question_id, "q-21");

    // Unfiltered: no query string at all.
    const auto reqs = server.requestsTo(kQuestions);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    // Both the raw query and the parsed parameters are checked, so a lone question mark or an
    // empty filter parameter also fails.
    EXPECT_EQ(reqs[0].query, "");
    EXPECT_TRUE(reqs[0].params.empty());
}

TEST_F(FeedbackModelTest, AFailedQueryGivesAnEmptyList)
{
    // The expected code is the envelope's 20001, not the 500 status, and the expected message is
    // the last text given, not the English one.
    server.reply("GET", kQuestions, StandIn::Reply::error(500, 20001, "db down", "服务异常"));
    auto a = faqs();
    EXPECT_FALSE(a.result.success);
    EXPECT_EQ(a.result.code, 20001);
    EXPECT_EQ(a.result.message, "服务异常");
    EXPECT_EQ(a.res.total, 0);
    EXPECT_TRUE(a.res.types.empty());
    EXPECT_TRUE(a.res.questions.empty());
}

// The body carries all six members, empty lists and texts included, as the
// window fills them: description, contact and the product code.
TEST_F(FeedbackModelTest, PostSendsEveryMember)
{
    // Each case pairs an input with the exact body expected; the bodies are compared as whole JSON
    // objects, so any extra or missing member fails the case.
    struct Case {
        const char* name;
        CommonDataType::Feedback feedback;
        json body;
    };
    CommonDataType::Feedback plain;
    // Angle brackets and quotes check that the description reaches the body as ordinary JSON
    // string content, unchanged.
    plain.description = "屏幕卡住了 <b>not markup</b> \"quoted\"";
    plain.contact = "user@example.test";
    plain.game_type = "cloudphone";

    CommonDataType::Feedback full = plain;
    full.images = { "https://files.example.test/1.png", "https://files.example.test/2.png" };
    full.tags = { "black screen" };
    full.target_user_id = "cs-2001";

    // The default-constructed case shows that empty texts and empty lists are still written rather
    // than left out.
    const std::vector<Case> cases {
        { "window form", plain,
          { { "description", plain.description }, { "images", json::array() }, { "contact", "user@example.test" },
            { "tags", json::array() }, { "target_user_id", "" }, { "game_type", "cloudphone" } } },
        { "all members", full,
          { { "description", plain.description },
            { "images", { "https://files.example.test/1.png", "https://files.example.test/2.png" } },
            { "contact", "user@example.test" },
            { "tags", { "black screen" } },
            { "target_user_id", "cs-2001" },
            { "game_type", "cloudphone" } } },
        { "empty description", CommonDataType::Feedback {},
          { { "description", "" }, { "images", json::array() }, { "contact", "" }, { "tags", json::array() },
            { "target_user_id", "" }, { "game_type", "" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto a = post(c.feedback);
        EXPECT_TRUE(a.result.success);
        const auto reqs = server.requestsTo(kFeedbacks);
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "POST");
        EXPECT_EQ(reqs[0].json(), c.body) << reqs[0].plainBody;
    }
}

TEST_F(FeedbackModelTest, AFailedPostIsReported)
{
    // The expected code and message are again the envelope's, here 42900 behind a 429 status.
    server.reply("POST", kFeedbacks, StandIn::Reply::error(429, 42900, "too many feedbacks", "提交过于频繁"));
    CommonDataType::Feedback f;
    f.description = "again";
    auto a = post(f);
    EXPECT_FALSE(a.result.success);
    EXPECT_EQ(a.result.code, 42900);
    EXPECT_EQ(a.result.message, "提交过于频繁");
    // A single recorded request shows that a refused post is reported as it is and not sent again.
    EXPECT_EQ(server.requestsTo(kFeedbacks).size(), 1u) << "no retry";
}

// Answers that arrive after the model is gone call nobody back.
TEST_F(FeedbackModelTest, AnswersAfterTheModelIsGoneAreDropped)
{
    StandIn::Reply slowFaqs = StandIn::Reply::json({ { "total", 0 } });
    // Both replies are held back 300 ms, so the model can be released while the two requests are
    // still under way.
    slowFaqs.delayMs = 300;
    server.reply("GET", kQuestions, slowFaqs);
    StandIn::Reply slowPost = StandIn::Reply::json({ { "feedback_id", "fb-1" } });
    slowPost.delayMs = 300;
    server.reply("POST", kFeedbacks, slowPost);

    int calls = 0;
    model->getFAQs([&calls](ModelResult, Feedback::GetFAQs::Res) { ++calls; });
    model->postFeedback(CommonDataType::Feedback {}, [&calls](ModelResult, Feedback::PostFeedback::Res) { ++calls; });
    // From here on neither callback may run, because the model that would call them is gone.
    model.reset();

    // A later, slower request of our own comes back after both.
    StandIn::Reply sentinel = StandIn::Reply::json({ { "id", "" } });
    // 900 ms is three times the 300 ms of the two earlier replies, which leaves a margin before
    // the call counts below are read.
    sentinel.delayMs = 900;
    server.reply("GET", "/api/v2/news/@current", sentinel);
    call<GetNewsResp>([](auto cb) { CommonRequest().getNews(cb); });
    EXPECT_EQ(server.requestsTo(kQuestions).size(), 1u);
    EXPECT_EQ(server.requestsTo(kFeedbacks).size(), 1u);
    // Both requests reached the server, yet zero calls shows that neither answer was delivered.
    EXPECT_EQ(calls, 0);
}
