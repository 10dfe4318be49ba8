// The base parse and the two member forms that every response class uses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "ResponseParse.h"

namespace {
// Function name passed to every read. The tests look for it in log lines after "trace|" and
// "error|".
constexpr const char* kFunc = "CaptchaLikeResp::parseResp";

// Exercises keyMembers. The tests below show that the lambda reads from the top-level body when ok
// is true and from its "data" member when ok is false. Captcha is read before cooldown, so a bad
// cooldown still leaves captcha filled.
struct CaptchaLikeResp : ResponseBase {
    std::string captcha;
    int cooldown = 0;
    void parseResp(const nlohmann::json& body) override
    {
        ResponseParse::keyMembers(*this, body, kFunc, [&](const nlohmann::json& src) {
            JsonRules::read(src, "captcha", captcha, kFunc);
            JsonRules::read(src, "cooldown", cooldown, kFunc);
        });
    }
};

// Exercises wholeBody. The whole body is read into the vector whatever ok says. A body that is not
// an array leaves the vector empty, clears ok and logs the library's type error.
struct DomainsResp : ResponseBase {
    std::vector<CommonDataType::RepositoryDomain> domains;
    void parseResp(const nlohmann::json& body) override
    {
        ResponseParse::wholeBody(*this, body, "DomainsResp::parseResp", domains);
    }
};

// Adds nothing, so parseResp runs only the base envelope parse.
struct BaseOnly : ResponseBase { };
}

TEST(ResponseBaseParse, EnvelopeFieldsAndTheirTypes)
{
    struct Case {
        const char* body;
        int errcode;
        std::string errmsg, errmsgcn;
        bool logsError;
    };
    // Each case gives a body, the envelope values it should leave, and whether an "error|" line is
    // logged. 3.9 is cut to 3 and true becomes 1. Null keeps the defaults silently. A string
    // errcode logs and keeps -1, and errmsg is then left unread. A bad errmsgcn logs but keeps the
    // earlier fields. An array body keeps the defaults without logging.
    const Case cases[] = {
        { R"({})", -1, "Request Error", "请求失败", false },
        { R"({"errcode":3.9,"errmsg":"e","errmsgcn":"中"})", 3, "e", "中", false },
        { R"({"errcode":true})", 1, "Request Error", "请求失败", false },
        { R"({"errcode":null,"errmsg":null})", -1, "Request Error", "请求失败", false },
        { R"({"errcode":"7","errmsg":"never read"})", -1, "Request Error", "请求失败", true },
        { R"({"errcode":2,"errmsg":"m","errmsgcn":5})", 2, "m", "请求失败", true },
        { R"([1,2])", -1, "Request Error", "请求失败", false },
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so each log check sees only that case's lines.
        LogCapture log;
        BaseOnly r;
        r.parseResp(nlohmann::json::parse(c.body));
        EXPECT_EQ(r.errcode, c.errcode) << c.body;
        EXPECT_EQ(r.errmsg, c.errmsg) << c.body;
        EXPECT_EQ(r.errmsgcn, c.errmsgcn) << c.body;
        EXPECT_EQ(log.contains("error|"), c.logsError) << c.body;
    }
}

TEST(ResponseKeyMembers, SuccessReadsTheTopLevelFailureReadsData)
{
    {
        LogCapture log;
        CaptchaLikeResp r;
        r.ok = true;
        // With ok true the empty top level is searched, so both keys log a "key doesn't exist"
        // trace and the envelope keeps its defaults.
        r.parseResp(nlohmann::json::object());
        EXPECT_EQ(r.cooldown, 0);
        EXPECT_EQ(r.errcode, -1);
        EXPECT_EQ(r.errmsg, "Request Error");
        EXPECT_EQ(log.count("key doesn't exist"), 2u);
        EXPECT_TRUE(log.contains(std::string("trace|") + kFunc + "|key doesn't exist captcha"));
    }
    {
        CaptchaLikeResp r;
        r.ok = false;
        // With ok false, cooldown comes from data (60), not from the top-level 1. The absent
        // errmsgcn keeps its default.
        r.parseResp(nlohmann::json::parse(R"({"errcode":5,"errmsg":"too soon","data":{"cooldown":60},"cooldown":1})"));
        EXPECT_EQ(r.errcode, 5);
        EXPECT_EQ(r.errmsg, "too soon");
        EXPECT_EQ(r.errmsgcn, "请求失败");
        EXPECT_EQ(r.cooldown, 60);
    }
    {
        LogCapture log;
        CaptchaLikeResp r;
        r.ok = false;
        // A failure body without data leaves cooldown at 0 and logs exactly one error under kFunc.
        r.parseResp(nlohmann::json::parse(R"({"errcode":5,"cooldown":60})"));
        EXPECT_EQ(r.errcode, 5);
        EXPECT_EQ(r.cooldown, 0);
        EXPECT_EQ(log.count("error|"), 1u);
        EXPECT_TRUE(log.contains(std::string("error|") + kFunc));
    }
    {
        LogCapture log;
        CaptchaLikeResp r;
        r.ok = true;
        r.parseResp(nlohmann::json::parse(R"({"captcha":"x","cooldown":"soon"})"));
        EXPECT_EQ(r.captcha, "x");
        EXPECT_EQ(r.cooldown, 0);
        EXPECT_EQ(log.count("error|"), 1u);
        // A success answer that cannot be read in full is a failed response.
        EXPECT_FALSE(r.ok);
        // rfind at position 0 succeeds only when errmsg starts with the prefix.
        EXPECT_EQ(r.errmsg.rfind("invalid response: ", 0), 0u) << r.errmsg;
    }
}

TEST(ResponseWholeBody, ReadsTheRecordWhateverTheStatus)
{
    DomainsResp failed;
    failed.ok = false;
    failed.parseResp(nlohmann::json::parse(R"([{"h5":"a","logic":"b"}])"));
    ASSERT_EQ(failed.domains.size(), 1u);
    EXPECT_EQ(failed.domains[0].logic, "b");

    LogCapture log;
    DomainsResp notArray;
    notArray.ok = true;
    // An object body fails the array read, yet errcode 0 is still taken from it by the envelope
    // parse.
    notArray.parseResp(nlohmann::json::parse(R"({"errcode":0})"));
    EXPECT_TRUE(notArray.domains.empty());
    EXPECT_FALSE(notArray.ok);
    EXPECT_EQ(notArray.errcode, 0);
    EXPECT_TRUE(log.contains("type must be array, but is object"));
}
