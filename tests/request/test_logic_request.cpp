// The request layer end to end: requests built by the layer travel over real
// TLS to the local operator stand-in, and the answers come back through the
// worker pool to callbacks on the GUI thread.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "CommonRequest.h"
#include "LogCapture.h"
#include "LogicRequest.h"
#include "NestedJson.h"
#include "RequestCipher.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "http.h"
#include "utils.h"

using StandIn::Reply;

namespace {

// A response that keeps the body it was given, to see what parseResp got.
struct EchoResp : ResponseBase {
    // The base parse runs first, so the response is filled as any other would be; parsed shows
    // that parseResp ran at all, and body keeps exactly what it was given.
    bool parsed = false;
    nlohmann::json body;
    void parseResp(const nlohmann::json& b) override
    {
        ResponseBase::parseResp(b);
        parsed = true;
        body = b;
    }
};

// calls counts deliveries, so tests can require exactly one; onGuiThread records whether the
// callback ran on the application's main thread.
struct Outcome {
    EchoResp resp;
    int calls = 0;
    bool onGuiThread = false;
};

// On a transfer failure, errcode carries libcurl's own result code, as the timeout and certificate
// tests check.
constexpr int kCurlTimedOut = 28;          // CURLE_OPERATION_TIMEDOUT
constexpr int kCurlPeerVerification = 60;  // CURLE_PEER_FAILED_VERIFICATION

// Keeps the part of each "Name:value" line before the first colon, giving the header names in the
// order they were sent.
std::vector<std::string> headerNames(const std::list<std::string>& lines)
{
    std::vector<std::string> names;
    for (const auto& l : lines)
        names.push_back(l.substr(0, l.find(':')));
    return names;
}

// Splits the raw query on "&" without decoding, so tests see the encoding that went out; a part
// without "=" maps to "", and a repeated key keeps its last value.
std::map<std::string, std::string> queryPairs(const std::string& query)
{
    std::map<std::string, std::string> out;
    for (const auto& part : Util::split(query, "&")) {
        const size_t eq = part.find('=');
        out[part.substr(0, eq)] = eq == std::string::npos ? "" : part.substr(eq + 1);
    }
    return out;
}

// Stands for the JSON parser's own text in an expected errmsg.
const std::string kParseError = "<the parse error's text>";

// kParseError expects the parser's message (one of its exceptions), any other
// text exactly.
void expectErrmsg(const std::string& actual, const std::string& expected)
{
    // rfind at position 0 tests for a prefix; nlohmann's exception messages begin with
    // "[json.exception.".
    if (expected == kParseError)
        EXPECT_EQ(actual.rfind("[json.exception.", 0), 0u) << actual;
    else
        EXPECT_EQ(actual, expected);
}

}

class LogicRequestTest : public StandInFixture {
protected:
    void TearDown() override
    {
        // setTimeouts() is called with no arguments after every test, since the timeout test sets
        // short limits of its own.
        HTTP::setTimeouts();
        StandInFixture::TearDown();
    }

    // Creates a request, lets start() fill and send it, and waits for the one
    // callback. The callback's shared state outlives a wait that timed out.
    Outcome send(const std::function<void(LogicRequest)>& start, int timeoutMs = 15000)
    {
        // The Outcome lives in a shared_ptr held by the callback, so a delivery arriving after the
        // wait gave up writes to live memory, not to a destroyed local.
        auto out = std::make_shared<Outcome>();
        auto req = CommonRequest::createRequest<EchoResp>([out](const EchoResp& r) {
            out->resp = r;
            ++out->calls;
            out->onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        start(req);
        EXPECT_TRUE(TestEnv::waitFor([&] { return out->calls > 0; }, timeoutMs)) << "no answer";
        // A copy is returned, so a late delivery cannot change what the test checks.
        return *out;
    }

    Outcome get(const std::string& path, QueryMap query = {})
    {
        return send([&](LogicRequest r) { r.setQuery(query).get(path); });
    }

    Outcome post(const std::string& path, const nlohmann::json& body)
    {
        return send([&](LogicRequest r) { r.setBody(body).post(path); });
    }

    // The session's token, expected after "Bearer " on v2 requests.
    std::string token() { return getModel<UserSessionModel>()->token(); }
};

// ---------------------------------------------------------------- headers

TEST_F(LogicRequestTest, HeaderLinesAreSortedAndComplete)
{
    struct Case {
        bool v2;
        std::vector<std::string> names;
        std::string contentType;
    };
    const Case cases[] = {
        { true, { "Authorization", "Content-Type", "User-Agent", "X-Channel", "X-Platform", "X-Ver" },
          "application/octet-stream" },
        { false, { "Content-Type", "User-Agent", "X-Channel", "X-Platform", "X-Ver" }, "application/json" },
    };
    // Per case: v2 adds Authorization and an octet-stream type, v1 sends JSON, the lines come out
    // sorted by name, and X-Platform and X-Ver have fixed values.
    AppEnvironment* env = AppEnvironment::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v2 ? "v2" : "v1");
        nlohmann::json headers = RequestImpl::makeHeaders(c.v2);
        std::string body;
        RequestImpl::prepareBody(c.v2, headers, body);
        const auto lines = RequestImpl::headerLines(headers);
        EXPECT_EQ(headerNames(lines), c.names);
        std::vector<std::string> expected;
        if (c.v2)
            expected.push_back("Authorization:Bearer " + token());
        expected.push_back("Content-Type:" + c.contentType);
        expected.push_back("User-Agent:" + env->userAgent());
        expected.push_back("X-Channel:" + env->channel());
        expected.push_back("X-Platform:8");
        expected.push_back("X-Ver:1.6.31.1335");
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected);
        EXPECT_TRUE(body.empty()) << "an empty body stays empty, enciphered or not";
    }
}

TEST_F(LogicRequestTest, HeadersOnTheWireForEveryMethod)
{
    struct Case {
        RequestMethod method;
        const char* wireMethod;
        const char* path;
    };
    const Case cases[] = {
        { RequestMethod::GET, "GET", "/api/v2/auth-token" },
        { RequestMethod::POST, "POST", "/api/v2/things" },
        { RequestMethod::PATCH, "PATCH", "/api/v2/things/1" },
        { RequestMethod::DELETE, "DELETE", "/api/v2/things/1" },
        { RequestMethod::GET, "GET", "/api/v1/things" },
        { RequestMethod::POST, "POST", "/api/v1/things" },
        { RequestMethod::PATCH, "PATCH", "/api/v1/things/1" },
        { RequestMethod::DELETE, "DELETE", "/api/v1/things/1" },
    };
    AppEnvironment* env = AppEnvironment::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wireMethod) + " " + c.path);
        server.reply(c.wireMethod, c.path, Reply::json({ { "errcode", 0 } }));
        // Clearing the recorded requests makes lastRequest this case's request; v2 means
        // "/api/v2/" occurs in the path, and only then is Authorization sent.
        server.clearRequests();
        const Outcome out = send([&](LogicRequest r) { r.impl()->doRequest(c.method, c.path); });
        EXPECT_TRUE(out.resp.ok) << out.resp.errmsg;
        auto req = server.lastRequest();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->method, c.wireMethod);
        const bool v2 = std::string(c.path).find("/api/v2/") != std::string::npos;
        EXPECT_EQ(req->hasHeader("Authorization"), v2);
        if (v2) {
            EXPECT_EQ(req->header("Authorization"), "Bearer " + token());
        }
        EXPECT_EQ(req->header("Content-Type"), v2 ? "application/octet-stream" : "application/json");
        EXPECT_EQ(req->header("User-Agent"), env->userAgent());
        EXPECT_EQ(req->header("X-Channel"), env->channel());
        EXPECT_EQ(req->header("X-Platform"), "8");
        EXPECT_EQ(req->header("X-Ver"), "1.6.31.1335");
        // doRequest runs with no body set, so nothing goes out even for POST and PATCH.
        EXPECT_TRUE(req->body.empty()) << "nothing was set to send";
    }
}

TEST_F(LogicRequestTest, EmptyTokenSendsBareBearer)
{
    nlohmann::json headers = RequestImpl::makeHeaders(true);
    EXPECT_EQ(headers["Authorization"], "Bearer " + token());
    // A request on a v2 path without a session still carries the header.
    getModel<RepositoryModel>()->setTokenInfo({});
    getModel<UserSessionModel>()->autoLogin();
    EXPECT_EQ(RequestImpl::makeHeaders(true)["Authorization"], "Bearer ");
    EXPECT_FALSE(RequestImpl::makeHeaders(false).contains("Authorization"));
}

// ---------------------------------------------------------------- query

TEST_F(LogicRequestTest, GetQueryEncodesValuesAndKeepsKeys)
{
    server.reply("GET", "/api/v1/search", Reply::json({ { "errcode", 0 } }));
    LogCapture log;
    // The key keeps its brackets unencoded while the value is form-encoded: space to "+", "&" to
    // %26, "=" to %3D, "/" to %2F and 中 to its UTF-8 bytes %E4%B8%AD; params holds the server's
    // decoded value, equal to the original.
    const Outcome out = get("/api/v1/search", { { "filter[name]", "a b&c=d/中" }, { "page", "2" } });
    EXPECT_TRUE(out.resp.ok);
    auto req = server.lastRequest();
    ASSERT_TRUE(req);
    const auto pairs = queryPairs(req->query);
    EXPECT_EQ(pairs.size(), 2u) << req->query;
    EXPECT_EQ(pairs.count("filter[name]"), 1u) << "the key goes out unencoded: " << req->query;
    EXPECT_EQ(pairs.at("filter[name]"), "a+b%26c%3Dd%2F%E4%B8%AD");
    EXPECT_EQ(pairs.at("page"), "2");
    EXPECT_EQ(req->params.find("filter[name]")->second, "a b&c=d/中");

    // The info line names the path alone; the debug line shows the query masked.
    EXPECT_TRUE(log.contains("info|") && log.contains("request 200 GET /api/v1/search\n")) << log.text();
    // The encoded value must appear in neither log line.
    EXPECT_FALSE(log.contains("a+b%26")) << log.text();
    EXPECT_TRUE(log.contains("request 200 GET " + server.baseUrl() + "/api/v1/search?***\n")) << log.text();
}

TEST(RequestImplQuery, BuildQueryString)
{
    EXPECT_EQ(RequestImpl::buildQueryString({}, "&"), "");
    // Only the value is encoded, so "k y" stays while "v w" becomes "v+w"; the separator is
    // whatever is passed, and since pair order is not fixed, either order is accepted.
    EXPECT_EQ(RequestImpl::buildQueryString({ { "k y", "v w" } }, "&"), "k y=v+w");
    const std::string two = RequestImpl::buildQueryString({ { "a", "1" }, { "b", "~x-y_z." } }, ";");
    EXPECT_TRUE(two == "a=1;b=~x-y_z." || two == "b=~x-y_z.;a=1") << two;
}

// ---------------------------------------------------------------- bodies

TEST_F(LogicRequestTest, Version1PostSendsCompactPlainJson)
{
    server.reply("POST", "/api/v1/feedbacks", Reply::json({ { "errcode", 0 } }));
    // nlohmann's default object sorts its keys, so the v1 body goes out compact, keys in order,
    // with the Chinese text as raw UTF-8 rather than escaped.
    const nlohmann::json body = { { "b", 1 }, { "a", "中文 text" }, { "c", { 1, 2 } }, { "d", { { "z", true }, { "y", nullptr } } } };
    const Outcome out = post("/api/v1/feedbacks", body);
    EXPECT_TRUE(out.resp.ok);
    auto req = server.lastRequest();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->body, R"({"a":"中文 text","b":1,"c":[1,2],"d":{"y":null,"z":true}})");
    EXPECT_FALSE(req->hasHeader("Authorization"));
    EXPECT_EQ(req->header("Content-Type"), "application/json");
}

TEST_F(LogicRequestTest, Version2PostSendsEncipheredBody)
{
    // The handler sends back the JSON it deciphered, so the client's body is compared after a full
    // round trip.
    server.on("POST", "/api/v2/echo", [](const StandIn::Request& r) { return Reply::json({ { "got", r.json() } }); });
    const nlohmann::json body = { { "name", "a rather long value so that the text needs two lines" }, { "n", 42 } };
    const Outcome out = post("/api/v2/echo", body);
    ASSERT_TRUE(out.resp.ok) << out.resp.errmsg;
    auto req = server.lastRequest();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->offset, kOffset);
    EXPECT_EQ(req->header("Content-Type"), "application/octet-stream");
    // The body is longer than 48 bytes, so its Base64 breaks after 64 characters; plainBody is the
    // server's deciphered copy and equals the compact dump.
    EXPECT_EQ(req->body, RequestCipher::encodeWithOffset(body.dump(), kOffset));
    EXPECT_EQ(req->body.substr(64, 2), "\r\n") << "Base64 in lines of 64 characters";
    EXPECT_EQ(req->plainBody, body.dump());
    // The stand-in enciphered its answer; the client read it back.
    EXPECT_EQ(out.resp.body["got"], body);
}

TEST_F(LogicRequestTest, BodyOrQueryOnlyWhereTheMethodTakesOne)
{
    struct Case {
        RequestMethod method;
        const char* wireMethod;
        bool bodySent;
    };
    // POST and PATCH send the body while GET and DELETE drop it; the query is set on every method
    // but GET and sent by none of them.
    const Case cases[] = {
        { RequestMethod::DELETE, "DELETE", false },
        { RequestMethod::GET, "GET", false },
        { RequestMethod::POST, "POST", true },
        { RequestMethod::PATCH, "PATCH", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wireMethod);
        server.reply(c.wireMethod, "/api/v1/things/7", Reply::json({ { "errcode", 0 } }));
        server.clearRequests();
        const Outcome out = send([&](LogicRequest r) {
            r.setBody({ { "x", 1 } });
            if (c.method != RequestMethod::GET)
                r.setQuery({ { "q", "1" } });
            r.impl()->doRequest(c.method, "/api/v1/things/7");
        });
        EXPECT_TRUE(out.resp.ok) << out.resp.errmsg;
        auto req = server.lastRequest();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->body, c.bodySent ? R"({"x":1})" : "");
        EXPECT_EQ(req->query, "") << "a query is sent with GET only";
        // A v1 path, so the type is JSON even when no body goes out.
        EXPECT_EQ(req->header("Content-Type"), "application/json");
    }
}

TEST_F(LogicRequestTest, InvalidUtf8BodyAnswersAtOnceAndSendsNothing)
{
    server.clearRequests();
    bool called = false;
    bool before = false;
    EchoResp got;
    auto req = CommonRequest::createRequest<EchoResp>([&](const EchoResp& r) {
        called = true;
        got = r;
    });
    // Bytes 0xff 0xfe are not valid UTF-8, so serializing the body fails; the callback runs inside
    // post() itself with errcode -1, an errmsg naming UTF-8, and no parseResp.
    req.setBody({ { "s", std::string("ok \xff\xfe") } }).post("/api/v2/echo");
    // called is captured right after post() returns, so a later delivery cannot make this check
    // pass.
    before = called;
    EXPECT_TRUE(before) << "the callback ran before post() returned";
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.errcode, -1);
    EXPECT_NE(got.errmsg.find("UTF-8"), std::string::npos) << got.errmsg;
    EXPECT_FALSE(got.parsed);
    // Nothing reaches the server, and nothing is delivered a second time.
    called = false;
    TestEnv::waitFor([] { return false; }, 300);
    EXPECT_FALSE(called);
    EXPECT_TRUE(server.requests().empty());
}

// ---------------------------------------------------------------- answers

TEST_F(LogicRequestTest, AnswerDecipheringByContentType)
{
    const nlohmann::json answer = { { "errcode", 0 }, { "value", "中文" } };
    // autoCipher lets the server encipher as usual; withCharset is enciphered by hand and marked
    // Plain so it is not enciphered twice, which tests a content type with a parameter; plainOnV2
    // sends unenciphered JSON on a v2 path. Every case must yield the same answer.
    Reply autoCipher = Reply::json(answer);
    Reply withCharset = Reply::text(RequestCipher::encodeWithOffset(answer.dump(), kOffset),
                                    "application/octet-stream; charset=utf-8");
    withCharset.cipher = Reply::Cipher::Plain;
    Reply plainOnV2 = Reply::json(answer);
    plainOnV2.cipher = Reply::Cipher::Plain;
    struct Case {
        const char* name;
        Reply reply;
        std::string contentType;
    };
    const Case cases[] = {
        { "enciphered", autoCipher, "application/octet-stream" },
        { "enciphered with a parameter", withCharset, "application/octet-stream; charset=utf-8" },
        { "plain JSON on a v2 path", plainOnV2, "application/json" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", "/api/v2/value", c.reply);
        const Outcome out = get("/api/v2/value");
        EXPECT_TRUE(out.resp.ok) << out.resp.errmsg;
        EXPECT_EQ(out.resp.errcode, 0);
        EXPECT_EQ(out.resp.body, answer);
    }
}

TEST_F(LogicRequestTest, AnswerOutcomes)
{
    struct Case {
        const char* name;
        Reply reply;
        bool ok;
        bool parsed;
        int errcode;
        std::string errmsg; // kParseError: the parser's text
        std::string errmsgcn;
        nlohmann::json body; // what parseResp received, when it ran
    };
    // A 400 envelope's data object is passed through to parseResp under "data", as the expected
    // body shows.
    const nlohmann::json envelopeData = { { "cooldown", 60 }, { "errcode", 9 }, { "errmsg", "inner" } };
    const nlohmann::json fine = { { "errcode", 0 }, { "errmsg", "fine" } };
    const nlohmann::json zero = { { "errcode", 0 } };
    const nlohmann::json bare = { { "a", 1 } };
    const nlohmann::json empty = nlohmann::json::object();
    // The table shows: these 2xx answers (200, 204, 299) are ok and parsed, an empty one as {}; a
    // missing errcode gives -1, and a missing errmsg gives "Request Error"; 3xx parses but is not
    // ok; a non-2xx body that is not JSON, even an empty one, fails with the parser's message;
    // errmsgcn falls back to a fixed default when absent.
    const Case cases[] = {
        { "200 JSON", Reply::json(fine), true, true, 0, "fine", "请求失败", fine },
        { "200 JSON without envelope", Reply::json(bare), true, true, -1, "Request Error", "请求失败", bare },
        { "204 empty", Reply::empty(204), true, true, -1, "Request Error", "请求失败", empty },
        { "200 empty", Reply::text("", "application/json", 200), true, true, -1, "Request Error", "请求失败", empty },
        { "299 JSON", Reply::json(zero, 299), true, true, 0, "Request Error", "请求失败", zero },
        { "200 HTML", Reply::text("<html><body>maintenance</body></html>"), false, false, -1, kParseError, "请求失败", {} },
        { "200 broken JSON", Reply::text(R"({"a":)", "application/json"), false, false, -1, kParseError, "请求失败", {} },
        { "502 HTML", Reply::text("<html>Bad Gateway</html>", "text/html", 502), false, false, -1, kParseError, "请求失败", {} },
        { "404 empty", Reply::empty(404), false, false, -1, kParseError, "请求失败", {} },
        { "300 JSON", Reply::json(zero, 300), false, true, 0, "Request Error", "请求失败", zero },
        { "301 JSON", Reply::json(zero, 301), false, true, 0, "Request Error", "请求失败", zero },
        { "400 error envelope", Reply::error(400, 5, "bad phone", "手机号错误", envelopeData), false, true, 5, "bad phone",
          "手机号错误", { { "data", envelopeData }, { "errcode", 5 }, { "errmsg", "bad phone" }, { "errmsgcn", "手机号错误" } } },
        { "500 envelope without errmsgcn", Reply::error(500, 7, "internal"), false, true, 7, "internal", "请求失败",
          { { "data", nullptr }, { "errcode", 7 }, { "errmsg", "internal" } } },
    };
    for (const auto& c : cases) {
        // Each case runs on a v1 and a v2 path, which differ in enciphering, and both must end up
        // alike.
        for (const std::string path : { "/api/v1/outcome", "/api/v2/outcome" }) {
            SCOPED_TRACE(std::string(c.name) + " on " + path);
            server.reply("GET", path, c.reply);
            LogCapture log;
            const Outcome out = get(path);
            EXPECT_EQ(out.calls, 1);
            EXPECT_TRUE(out.onGuiThread);
            EXPECT_EQ(out.resp.ok, c.ok);
            EXPECT_EQ(out.resp.parsed, c.parsed);
            EXPECT_EQ(out.resp.errcode, c.errcode);
            expectErrmsg(out.resp.errmsg, c.errmsg);
            if (c.errmsg == kParseError) {
                EXPECT_TRUE(log.contains(out.resp.errmsg)) << "the log line carries the parser's text\n" << log.text();
            }
            EXPECT_EQ(out.resp.errmsgcn, c.errmsgcn);
            // Unparsed cases expect {} here, a null json, which is what EchoResp's body holds when
            // parseResp never ran; the 204 case instead expects an empty object.
            EXPECT_EQ(out.resp.body, c.body);
            EXPECT_EQ(out.resp.httpStatus, c.reply.status);
            // An error line is logged exactly when the answer is not ok.
            EXPECT_EQ(log.contains("error|"), !c.ok) << log.text();
        }
    }
}

// Hostile answers: nesting just over and far over the parse's bound, codes
// beyond every range, wrong types. Each fails as unreadable JSON does (with
// its usual error line, debug logging on), or is read by the records' rules
// to a defined value; nothing crashes (the sanitizer build runs this too).
TEST_F(LogicRequestTest, HostileAnswers)
{
    struct Case {
        const char* name;
        std::string body;
        int status;
        bool parsed;
        int errcode;
        std::string errmsg; // kParseError: the parser's text, with detail in it
        const char* detail;
        bool logsError;
    };
    // deep nests 8,000 arrays; atTheBound and overByOne differ by one level around the 128-level
    // limit named in the expected detail.
    const std::string deep = R"({"errcode":0,"data":)" + NestedJson::arrays(8000) + "}";
    const std::string overByOne = R"({"errcode":0,"data":)" + NestedJson::objects(128) + "}";
    const std::string atTheBound = R"({"errcode":0,"data":)" + NestedJson::objects(127) + "}";
    // 1e10 is 10,000,000,000; taking away 2 × 4,294,967,296 leaves 1,410,065,408, its low 32 bits.
    // A string errcode on a 400 leaves errcode -1 and "Request Error", so that envelope's errmsg
    // is never taken.
    const Case cases[] = {
        { "200 nested at the bound", atTheBound, 200, true, 0, "Request Error", nullptr, false },
        { "200 nested one over the bound", overByOne, 200, false, -1, kParseError,
          "nesting deeper than 128 levels", true },
        { "200 nested 8,000 levels", deep, 200, false, -1, kParseError, "nesting deeper than 128 levels",
          true },
        { "200 unterminated deep nesting", std::string(100000, '['), 200, false, -1, kParseError,
          "nesting deeper than 128 levels", true },
        { "400 nested 8,000 levels", deep, 400, false, -1, kParseError, nullptr, true },
        // Codes are ints: a huge number keeps the low 32 bits of its 64-bit
        // reading, as in every record.
        { "200 errcode 1e10", R"({"errcode":1e10,"errmsg":"m"})", 200, true, 1410065408, "m", nullptr, false },
        { "400 errcode 1e30", R"({"errcode":1e30,"errmsg":"m"})", 400, true, -1, "m", nullptr, true },
        { "400 errcode -1e300", R"({"errcode":-1e300,"errmsg":"m"})", 400, true, 0, "m", nullptr, true },
        { "200 errcode 1e400", R"({"errcode":1e400})", 200, false, -1, kParseError, "number overflow", true },
        { "400 errcode a string", R"({"errcode":"7","errmsg":"never read"})", 400, true, -1, "Request Error",
          "type must be number, but is string", true },
    };
    for (const auto& c : cases) {
        for (const std::string path : { "/api/v1/hostile", "/api/v2/hostile" }) {
            SCOPED_TRACE(std::string(c.name) + " on " + path);
            server.reply("GET", path, Reply::text(c.body, "application/json", c.status));
            LogCapture log;
            const Outcome out = get(path);
            EXPECT_EQ(out.calls, 1);
            // ok needs both a readable answer and status 200, so the 400 answers that parse still
            // fail.
            EXPECT_EQ(out.resp.ok, c.parsed && c.status == 200);
            EXPECT_EQ(out.resp.parsed, c.parsed);
            EXPECT_EQ(out.resp.errcode, c.errcode);
            expectErrmsg(out.resp.errmsg, c.errmsg);
            if (c.detail) {
                EXPECT_TRUE(log.contains(c.detail)) << log.text();
            }
            // Parse failures and every 400 case log an error line; the 200 cases that parse do
            // not.
            EXPECT_EQ(log.contains("error|"), c.logsError) << log.text();
        }
    }
}

// ---------------------------------------------------------------- transfer failures

TEST_F(LogicRequestTest, TimeOutReportsLibcurlCodeOnGuiThread)
{
    // The server's 3000 ms delay outlasts the 400 ms limit set here, so the transfer gives up with
    // libcurl's timeout code and no HTTP status.
    HTTP::setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(400));
    Reply slow = Reply::json({ { "errcode", 0 } });
    slow.delayMs = 3000;
    server.reply("GET", "/api/v2/slow", slow);
    LogCapture log;
    const Outcome out = get("/api/v2/slow");
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.onGuiThread);
    EXPECT_FALSE(out.resp.ok);
    EXPECT_FALSE(out.resp.parsed);
    EXPECT_EQ(out.resp.errcode, kCurlTimedOut);
    EXPECT_FALSE(out.resp.errmsg.empty());
    EXPECT_NE(out.resp.errmsg, "Request Error");
    EXPECT_EQ(out.resp.httpStatus, 0) << "no answer arrived";
    EXPECT_TRUE(log.contains("request error ")) << log.text();
}

TEST_F(LogicRequestTest, DroppedConnectionIsATransferFailure)
{
    Reply drop = Reply::json({ { "errcode", 0 }, { "pad", std::string(200, 'x') } });
    // With dropConnection set, the answer is cut off, so the client gets a libcurl error, errcode
    // above 0, and no status.
    drop.dropConnection = true;
    server.reply("GET", "/api/v1/drop", drop);
    const Outcome out = get("/api/v1/drop");
    EXPECT_TRUE(out.onGuiThread);
    EXPECT_FALSE(out.resp.ok);
    EXPECT_FALSE(out.resp.parsed);
    EXPECT_GT(out.resp.errcode, 0) << out.resp.errmsg;
    EXPECT_EQ(out.resp.httpStatus, 0) << "a cut answer counts as none";
}

TEST_F(LogicRequestTest, UntrustedCertificateIsRefused)
{
    const QString dir = TestEnv::root() + "/untrusted-ca";
    QDir().mkpath(dir);
    // Fresh certificates that the client does not trust, for a second server with token checks
    // off; pointing both domains at it makes the TLS handshake fail with libcurl code 60 before
    // any request is recorded.
    const auto certs = StandIn::Certificates::make(dir.toStdString());
    ASSERT_FALSE(certs.serverCert.empty());
    StandIn::OperatorStandIn::Options options;
    options.certificates = &certs;
    options.requireToken = false;
    StandIn::OperatorStandIn other(options);
    ASSERT_TRUE(other.start());
    other.reply("GET", "/api/v1/hello", Reply::json({ { "errcode", 0 } }));
    CommonDataType::RepositoryDomain domain;
    domain.h5 = other.hostPort();
    domain.logic = other.hostPort();
    AppEnvironment::instance()->setDomains(domain);

    const Outcome out = get("/api/v1/hello");
    EXPECT_FALSE(out.resp.ok);
    EXPECT_EQ(out.resp.errcode, kCurlPeerVerification) << out.resp.errmsg;
    EXPECT_TRUE(other.requests().empty());
    other.stop();
}

// ---------------------------------------------------------------- delivery

TEST_F(LogicRequestTest, ManyRequestsEachDeliveredOnce)
{
    server.on("GET", "/api/v2/n/{i}", [](const StandIn::Request& r) {
        return Reply::json({ { "i", r.pathParams.at("i") } });
    });
    // kCount requests go out at once; each callback counts its "i" from the echoed path, so a
    // duplicate or a loss shows up as a count other than one or as a missing key.
    constexpr int kCount = 24;
    // The counters sit in shared_ptrs copied into each callback, so they stay valid even if a
    // callback outlives the test body.
    auto calls = std::make_shared<std::map<std::string, int>>();
    auto offGui = std::make_shared<int>(0);
    for (int i = 0; i < kCount; ++i) {
        // The handle is dropped at once; the request keeps itself alive.
        CommonRequest::createRequest<EchoResp>([calls, offGui](const EchoResp& r) {
            ++(*calls)[r.body.value("i", std::string("?"))];
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++*offGui;
        }).get("/api/v2/n/" + std::to_string(i));
    }
    ASSERT_TRUE(TestEnv::waitFor([&] { return calls->size() >= static_cast<size_t>(kCount); }, 30000));
    // Once all have arrived, a 200 ms pause gives any duplicate delivery time to show up.
    TestEnv::waitFor([] { return false; }, 200);
    EXPECT_EQ(calls->size(), static_cast<size_t>(kCount));
    for (const auto& [i, n] : *calls)
        EXPECT_EQ(n, 1) << "request " << i;
    EXPECT_EQ(*offGui, 0);
}

TEST_F(LogicRequestTest, SecondSendIsRefused)
{
    server.reply("GET", "/api/v1/once", Reply::json({ { "errcode", 0 } }));
    server.clearRequests();
    auto count = std::make_shared<int>(0);
    auto req = CommonRequest::createRequest<EchoResp>([count](const EchoResp&) { ++*count; });
    req.get("/api/v1/once");
    // The second get() on the same handle is refused: one server request and one callback, even
    // after a 300 ms pause.
    req.get("/api/v1/once");
    ASSERT_TRUE(TestEnv::waitFor([&] { return *count > 0; }, 15000));
    TestEnv::waitFor([] { return false; }, 300);
    EXPECT_EQ(*count, 1);
    EXPECT_EQ(server.requestsTo("/api/v1/once").size(), 1u);
}

// ---------------------------------------------------------------- logs

TEST_F(LogicRequestTest, DebugLogsMaskSecrets)
{
    const std::string answerToken = "answer-token-5f3a9c";
    server.on("POST", "/api/v2/sign", [answerToken](const StandIn::Request&) {
        return Reply::json({ { "token", answerToken }, { "user", { { "phone", "13900139000" }, { "nick", "neo" } } } });
    });
    LogCapture log;
    const nlohmann::json body = { { "phone", "13800138000" }, { "captcha", "864209" }, { "device", "pc-1" } };
    const Outcome out = post("/api/v2/sign", body);
    ASSERT_TRUE(out.resp.ok) << out.resp.errmsg;
    EXPECT_EQ(out.resp.body["token"], answerToken) << "the response itself is not masked";

    const std::string text = log.text();
    // None of the bearer token, the request's phone, the captcha, the answer's token or the
    // answer's phone may appear in the log, while the masked Authorization, the other fields and
    // the request line do; the callback still gets the unmasked answer.
    for (const std::string& secret : { token(), std::string("13800138000"), std::string("864209"),
                                       answerToken, std::string("13900139000") })
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    EXPECT_TRUE(log.contains("Authorization:Bearer ***")) << text;
    EXPECT_TRUE(log.contains(R"("device":"pc-1")")) << text;
    EXPECT_TRUE(log.contains(R"("nick":"neo")")) << text;
    EXPECT_TRUE(log.contains("request 200 POST /api/v2/sign")) << text;
}

// A new order's payment code and the id that cancels it stay out of the log,
// in the answer and in the cancel request's path alike.
TEST_F(LogicRequestTest, DebugLogsMaskOrdersAndPaymentCodes)
{
    const std::string codeId = "qr7f3e9a1c";
    const std::string payload = "https://qr.pay.example/Q8x2Zp";
    server.on("POST", "/api/v2/unionpay-qrcodes", [&](const StandIn::Request&) {
        return Reply::json({ { "id", codeId }, { "qrcode", payload }, { "time_left", 60 }, { "expires", 99 } });
    });
    server.reply("DELETE", "/api/v2/unionpay-qrcodes/" + codeId, Reply::json({ { "errcode", 0 } }));
    LogCapture log;
    ASSERT_TRUE(post("/api/v2/unionpay-qrcodes", { { "recharge_id", "r-1" }, { "order_id", "o-5521" } }).resp.ok);
    const std::string cancelPath = "/api/v2/unionpay-qrcodes/" + codeId;
    // The DELETE carries the real id in its path, so only the masking of the path keeps that id
    // out of the log.
    ASSERT_TRUE(send([&](LogicRequest r) { r.impl()->doRequest(RequestMethod::DELETE, cancelPath); }).resp.ok);

    const std::string text = log.text();
    // The answer's id, its QR payload, the payload's tail on its own and the request's order_id
    // must all be absent; the cancel request's last path segment is logged as "***".
    for (const std::string& secret : { codeId, payload, std::string("Q8x2Zp"), std::string("o-5521") })
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    EXPECT_TRUE(log.contains("request 200 DELETE /api/v2/unionpay-qrcodes/***")) << text;
    EXPECT_TRUE(log.contains(R"("recharge_id":"r-1")")) << text;
    EXPECT_TRUE(log.contains(R"("time_left":60)")) << text;
}

TEST(RequestImplMask, MaskHelpers)
{
    struct JsonCase {
        std::string in;
        std::string out;
    };
    // As the cases show, values under token, auth_token, scene_token, code, codes, mobile,
    // to_phone, password, captcha, order_id, qrcode_id, qrcode and exchange_codes become "***",
    // whole arrays included; errcode and version_code stay; a null phone stays null; a top-level
    // "id" is masked in the payment answer but ids inside "list" are not; output keys are sorted,
    // and text that is not JSON comes back unchanged.
    const JsonCase json[] = {
        { R"({"token":"t","auth_token":"a","scene_token":"s","name":"n"})",
          R"({"auth_token":"***","name":"n","scene_token":"***","token":"***"})" },
        { R"({"code":"123456","errcode":3,"version_code":7,"codes":["A","B"]})",
          R"({"code":"***","codes":"***","errcode":3,"version_code":7})" },
        { R"({"list":[{"mobile":"1"},{"to_phone":"2","password":"p","id":5}],"phone":null})",
          R"({"list":[{"mobile":"***"},{"id":5,"password":"***","to_phone":"***"}],"phone":null})" },
        { R"([{"captcha":1}])", R"([{"captcha":"***"}])" },
        // Orders and payment codes: the ids act on an order, the content pays it.
        { R"({"id":"qr-77","expires":9,"time_left":60,"qrcode":"https://pay.example/q?o=1","data":{"remain":2}})",
          R"({"data":{"remain":2},"expires":9,"id":"***","qrcode":"***","time_left":60})" },
        { R"({"op":"order_created","data":{"order_id":"o-1","pay_method":"unionpay","qrcode_id":"qr-1","time_left":5}})",
          R"({"data":{"order_id":"***","pay_method":"unionpay","qrcode_id":"***","time_left":5},"op":"order_created"})" },
        { R"({"order_id":"o-2","exchange_codes":["K1"],"recharge":{"days":"30"}})",
          R"({"exchange_codes":"***","order_id":"***","recharge":{"days":"30"}})" },
        { R"({"list":[{"id":"d-1","name":"n"}]})", R"({"list":[{"id":"d-1","name":"n"}]})" },
        { "<html>not json</html>", "<html>not json</html>" },
    };
    for (const auto& c : json)
        EXPECT_EQ(RequestImpl::maskJsonText(c.in), c.out) << c.in;

    // The header lines are joined with ";" and only the bearer value is masked; an empty bearer
    // stays as it is.
    EXPECT_EQ(RequestImpl::maskHeaderLines({ "Authorization:Bearer abc", "X-Ver:1" }),
              "Authorization:Bearer ***;X-Ver:1");
    EXPECT_EQ(RequestImpl::maskHeaderLines({ "Authorization:Bearer " }), "Authorization:Bearer ");
}
