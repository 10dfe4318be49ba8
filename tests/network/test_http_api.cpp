// API transfers (get, del, head, post, patch) against the local stand-in over
// verified TLS: statuses, bodies, headers both ways, time limits, failures.
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <QHostAddress>
#include <QTcpServer>
#include <curl/curl.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "Ports.h"
#include "test_http_common.h"

using StandIn::Reply;
using namespace std::chrono_literals;

namespace {

enum class Method { Get, Del, Head, Post, Patch };

struct MethodCase {
    Method method;
    const char* wire;     // as the server sees it
    const char* route;    // route method (HEAD is answered by GET routes)
    bool sendsBody;
    bool capturesHeaders;
};

const MethodCase kMethods[] = {
    { Method::Get, "GET", "GET", false, false },
    { Method::Del, "DELETE", "DELETE", false, false },
    { Method::Head, "HEAD", "GET", false, true },
    { Method::Post, "POST", "POST", true, true },
    { Method::Patch, "PATCH", "PATCH", true, false },
};

bool call(Method m, HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
          const std::string& body, std::string* target)
{
    switch (m) {
    case Method::Get:
        return HTTP::get(resp, url, headers, target);
    case Method::Del:
        return HTTP::del(resp, url, headers, target);
    case Method::Head:
        return HTTP::head(resp, url, headers, target);
    case Method::Post:
        return HTTP::post(resp, url, headers, body, target);
    case Method::Patch:
        return HTTP::patch(resp, url, headers, body, target);
    }
    return false;
}

}

// A completed transfer returns true whatever the status; the status, content
// type, time and body come through as the server sent them.
TEST_F(HttpTest, EveryStatusIsPassedThrough)
{
    for (const MethodCase& m : kMethods) {
        server.on(m.route, "/status/{code}", [](const StandIn::Request& r) {
            const int code = std::stoi(r.pathParams.at("code"));
            return Reply::text("answer " + std::to_string(code), "text/plain; charset=utf-8", code);
        });
    }
    for (const MethodCase& m : kMethods) {
        for (int code : { 200, 201, 404, 500 }) {
            SCOPED_TRACE(std::string(m.wire) + " " + std::to_string(code));
            server.clearRequests();
            HttpResponse resp;
            std::string answer;
            const std::string body = "{\"n\":" + std::to_string(code) + "}";
            ASSERT_TRUE(call(m.method, resp, url("/status/" + std::to_string(code)), {}, body, &answer));
            EXPECT_EQ(resp.httpCode(), code);
            EXPECT_EQ(resp.curlCode(), -1);
            EXPECT_EQ(resp.errorText(), "");
            EXPECT_EQ(resp.contentType(), "text/plain; charset=utf-8");
            EXPECT_GT(resp.totalTime(), 0.0);
            EXPECT_EQ(answer, m.method == Method::Head ? "" : "answer " + std::to_string(code));

            const auto got = server.lastRequest();
            ASSERT_TRUE(got);
            EXPECT_EQ(got->method, m.wire);
            EXPECT_EQ(got->body, m.sendsBody ? body : "");
        }
    }
}

TEST_F(HttpTest, AnswerWithoutContentTypeGivesEmptyText)
{
    server.reply("DELETE", "/gone", Reply::empty(204));
    HttpResponse resp;
    std::string answer = "kept";
    ASSERT_TRUE(HTTP::del(resp, url("/gone"), {}, &answer));
    EXPECT_EQ(resp.httpCode(), 204);
    EXPECT_EQ(resp.contentType(), "");
    EXPECT_EQ(answer, "kept"); // appended to, never cleared
}

TEST_F(HttpTest, HeadAndPostCaptureResponseHeadersOthersDoNot)
{
    Reply r = Reply::text("{}", "application/json", 201);
    r.headers = { { "Upload-Offset", "42" }, { "Location", "/files/7" } };
    for (const MethodCase& m : kMethods)
        server.reply(m.route, "/upload", r);

    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.wire);
        HttpResponse resp;
        std::string answer;
        ASSERT_TRUE(call(m.method, resp, url("/upload"), {}, "x", &answer));
        EXPECT_EQ(resp.httpCode(), 201);
        if (m.capturesHeaders) {
            const std::string h = resp.headers();
            EXPECT_EQ(h.rfind("HTTP/1.1 201", 0), 0u) << h;
            EXPECT_NE(h.find("Upload-Offset: 42\r\n"), std::string::npos) << h;
            EXPECT_NE(h.find("Location: /files/7\r\n"), std::string::npos) << h;
            EXPECT_EQ(h.substr(h.size() - 4), "\r\n\r\n");
        } else {
            EXPECT_EQ(resp.headers(), "");
        }
    }
}

TEST_F(HttpTest, RequestHeaderLinesAreSentUnchanged)
{
    server.reply("GET", "/h", Reply::text("ok", "text/plain"));
    server.reply("POST", "/h", Reply::text("ok", "text/plain"));
    const std::list<std::string> lines { "X-Trace:abc def", "Authorization:Bearer tok-1",
                                         "Content-Type:application/octet-stream" };
    HttpResponse resp;
    std::string answer;
    ASSERT_TRUE(HTTP::post(resp, url("/h"), lines, "body", &answer));
    auto got = server.lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->header("X-Trace"), "abc def");
    EXPECT_EQ(got->header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(got->header("Content-Type"), "application/octet-stream");

    // No list, no extra header: only what libcurl itself always sends (and
    // what the server notes about the connection).
    HttpResponse plain;
    ASSERT_TRUE(HTTP::get(plain, url("/h"), {}, &answer));
    got = server.lastRequest();
    ASSERT_TRUE(got);
    const std::set<std::string> allowed { "Host", "Accept", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT" };
    for (const auto& h : got->headers)
        EXPECT_TRUE(allowed.count(h.first)) << "unexpected header " << h.first;
}

TEST_F(HttpTest, PostAndPatchSendBinaryBodiesWhole)
{
    const QByteArray data = pattern(100 * 1024) + QByteArray(3, '\0') + "tail";
    const std::string body = bytes(data);
    for (const MethodCase& m : kMethods) {
        if (!m.sendsBody)
            continue;
        SCOPED_TRACE(m.wire);
        server.on(m.route, "/echo", [](const StandIn::Request& r) {
            return Reply::text(std::to_string(r.body.size()), "text/plain");
        });
        HttpResponse resp;
        std::string answer;
        // Declared as binary: the server parses (and caps) form-encoded bodies.
        ASSERT_TRUE(call(m.method, resp, url("/echo"), { "Content-Type:application/octet-stream" }, body, &answer));
        EXPECT_EQ(resp.httpCode(), 200);
        EXPECT_EQ(answer, std::to_string(body.size()));
        const auto got = server.lastRequest();
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->body == body);
        EXPECT_EQ(got->header("Content-Length"), std::to_string(body.size()));
    }
}

// HEAD does not wait for the body its answer announces.
TEST_F(HttpTest, HeadReadsOnlyTheHeaders)
{
    const QString file = path("big.bin");
    ASSERT_TRUE(writeFile(file, pattern(100 * 1024)));
    server.serveFile("/files/big.bin", str(file));
    HTTP::setTimeouts(HTTP::kConnectTimeout, 5s);

    HttpResponse resp;
    std::string answer;
    ASSERT_TRUE(HTTP::head(resp, url("/files/big.bin"), {}, &answer)) << resp.errorText();
    EXPECT_EQ(resp.httpCode(), 200);
    EXPECT_EQ(answer, "");
    EXPECT_NE(resp.headers().find("Content-Length: 102400\r\n"), std::string::npos) << resp.headers();
    ASSERT_TRUE(server.lastRequest());
    EXPECT_EQ(server.lastRequest()->method, "HEAD");

    // No target is fine when no body comes.
    HttpResponse noTarget;
    EXPECT_TRUE(HTTP::head(noTarget, url("/files/big.bin"), {}, nullptr));
}

TEST_F(HttpTest, BodyWithoutTargetFailsAsWriteError)
{
    server.reply("GET", "/body", Reply::text("something", "text/plain"));
    HttpResponse resp;
    EXPECT_FALSE(HTTP::get(resp, url("/body"), {}, nullptr));
    EXPECT_EQ(resp.curlCode(), CURLE_WRITE_ERROR);
    EXPECT_EQ(resp.httpCode(), -1);
    EXPECT_EQ(resp.totalTime(), 0.0);
}

TEST_F(HttpTest, ConcurrentTransfersShareNothing)
{
    server.on("GET", "/n/{n}", [](const StandIn::Request& r) { return Reply::text("n=" + r.pathParams.at("n"), "text/plain"); });
    // More threads than the handles kept idle, each sending several requests.
    constexpr int kThreads = 16, kEach = 10;
    std::atomic<int> good { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string n = std::to_string(t * 100 + i);
                HttpResponse resp;
                std::string answer;
                if (HTTP::get(resp, url("/n/" + n), {}, &answer) && resp.httpCode() == 200 && answer == "n=" + n)
                    ++good;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(good.load(), kThreads * kEach);
}

// The total limit bounds every API call; file transfers are not bounded by it.
TEST_F(HttpTest, TotalTimeLimitEndsSlowApiCalls)
{
    Reply slow = Reply::text("late", "text/plain");
    slow.delayMs = 1500;
    for (const MethodCase& m : kMethods)
        server.reply(m.route, "/slow", slow);
    HTTP::setTimeouts(HTTP::kConnectTimeout, 300ms);

    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.wire);
        HttpResponse resp;
        std::string answer;
        EXPECT_FALSE(call(m.method, resp, url("/slow"), {}, "x", &answer));
        EXPECT_EQ(resp.curlCode(), CURLE_OPERATION_TIMEDOUT);
        EXPECT_FALSE(resp.errorText().empty());
        EXPECT_EQ(resp.httpCode(), -1);
        EXPECT_EQ(resp.totalTime(), 0.0);
    }

    HttpResponse file;
    ASSERT_TRUE(HTTP::getToFile(file, url("/slow"), {}, str(path("late.txt")), {}, nullptr)) << file.errorText();
    EXPECT_EQ(file.httpCode(), 200);
    EXPECT_EQ(readFile(path("late.txt")), "late");
}

TEST_F(HttpTest, ClosedPortFailsToConnect)
{
    const quint16 port = StandIn::unusedPort();
    ASSERT_NE(port, 0);

    HttpResponse resp;
    std::string answer;
    EXPECT_FALSE(HTTP::get(resp, "https://127.0.0.1:" + std::to_string(port) + "/x", {}, &answer));
    EXPECT_EQ(resp.curlCode(), CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(resp.errorText().empty());
    EXPECT_EQ(resp.httpCode(), -1);
}

// A peer that accepts the connection but never completes the TLS handshake
// runs into the connect limit (which covers the handshake).
TEST_F(HttpTest, ConnectTimeLimitCoversTheHandshake)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    HTTP::setTimeouts(300ms, 20s);

    HttpResponse resp;
    std::string answer;
    EXPECT_FALSE(HTTP::get(resp, "https://127.0.0.1:" + std::to_string(silent.serverPort()) + "/x", {}, &answer));
    EXPECT_EQ(resp.curlCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(resp.httpCode(), -1);
}

TEST_F(HttpTest, UntrustedCertificateIsRefused)
{
    const StandIn::Certificates other = StandIn::Certificates::make(str(path("other-ca")));
    ASSERT_FALSE(other.serverCert.empty());
    StandIn::OperatorStandIn::Options options;
    options.certificates = &other;
    StandIn::OperatorStandIn stranger(options);
    ASSERT_TRUE(stranger.start());
    stranger.reply("GET", "/x", Reply::text("secret", "text/plain"));

    HttpResponse resp;
    std::string answer;
    EXPECT_FALSE(HTTP::get(resp, stranger.baseUrl() + "/x", {}, &answer));
    EXPECT_EQ(resp.curlCode(), CURLE_PEER_FAILED_VERIFICATION) << resp.errorText();
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(stranger.requests().empty());

    HttpResponse upload;
    ASSERT_TRUE(writeFile(path("up.bin"), "abc"));
    EXPECT_FALSE(HTTP::postFile(upload, stranger.baseUrl() + "/x", {}, str(path("up.bin")), &answer, {}, nullptr));
    EXPECT_EQ(upload.curlCode(), CURLE_PEER_FAILED_VERIFICATION);
}

// The certificate names localhost and 127.0.0.1 only: reaching the same kind
// of server under another address fails the host-name check.
TEST_F(HttpTest, HostNameIsVerified)
{
    server.reply("GET", "/x", Reply::text("ok", "text/plain"));
    HttpResponse byName;
    std::string answer;
    ASSERT_TRUE(HTTP::get(byName, "https://localhost:" + std::to_string(server.port()) + "/x", {}, &answer))
        << byName.errorText();
    EXPECT_EQ(answer, "ok");

    StandIn::OperatorStandIn::Options options;
    options.host = "127.0.0.2";
    StandIn::OperatorStandIn elsewhere(options);
    if (!elsewhere.start())
        GTEST_SKIP() << "127.0.0.2 is not usable here";
    elsewhere.reply("GET", "/x", Reply::text("ok", "text/plain"));
    HttpResponse resp;
    EXPECT_FALSE(HTTP::get(resp, elsewhere.baseUrl() + "/x", {}, &answer));
    EXPECT_EQ(resp.curlCode(), CURLE_PEER_FAILED_VERIFICATION) << resp.errorText();
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpMaskUrl, DropsQueryUserInfoFragmentAndPhoneNumbers)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "https://api.example.com/api/v1/x?token=abc&b=2", "https://api.example.com/api/v1/x?***" },
        { "https://api.example.com:8443/a/b", "https://api.example.com:8443/a/b" },
        { "https://user:pw@host/p?q=1#frag", "https://host/p?***" },
        { "https://13800000000:pw@host/p", "https://host/p" },
        { "https://host?token=t", "https://host?***" },
        { "https://host:8443", "https://host:8443" },
        { "HTTPS://Host/p", "https://Host/p" },
        { "https://host/p#section?x", "https://host/p" },
        { "https://host/p?", "https://host/p" },
        { "/api/v2/x?sms=1234", "/api/v2/x?***" },
        { "", "" },
        // Runs of seven or more digits in the path are phone numbers; shorter
        // ones (ids, pages) and the host's address and port stay.
        { "https://h/api/v1/phone-captchas/86-13800000000?a=1", "https://h/api/v1/phone-captchas/86-***?***" },
        { "https://10.20.30.40:65535/api/v2/devices/dev-1001/msgs/20", "https://10.20.30.40:65535/api/v2/devices/dev-1001/msgs/20" },
        { "/api/v1/users/1234567/cards/123456", "/api/v1/users/***/cards/123456" },
        { "/a/13800000000", "/a/***" },
        // A payment code's id cancels its order.
        { "https://h:8443/api/v2/unionpay-qrcodes/qr-7f3e?x=1", "https://h:8443/api/v2/unionpay-qrcodes/***?***" },
        { "/api/v2/unionpay-qrcodes/qr-7f3e/status", "/api/v2/unionpay-qrcodes/***/status" },
        { "/api/v2/unionpay-qrcodes", "/api/v2/unionpay-qrcodes" },
        { "/api/v2/unionpay-qrcodes/", "/api/v2/unionpay-qrcodes/" },
        // Secrets written into the path: path parameters, a query sent
        // percent-encoded, a segment's key=value.
        { "https://h/cs/index.html;token=SECRET", "https://h/cs/index.html;***" },
        { "https://h/cs/page;jsessionid=SECRET/next?x=1", "https://h/cs/page;***?***" },
        { "https://h/a;b/c;token=SECRET", "https://h/a;***" },
        { "https://h/cs/index.html%3Ftoken=SECRET", "https://h/cs/index.html%3F***" },
        { "https://h/cs/index.html%3ftoken=SECRET%26a=1#f", "https://h/cs/index.html%3f***" },
        { "/cs/%3Ftoken=SECRET/x", "/cs/%3F***" },
        { "https://h/auth/token=SECRET/x", "https://h/auth/token=***/x" },
        { "https://h/a=", "https://h/a=***" },
        { "https://h/a%3", "https://h/a%3" },
        { "https://h/a%25", "https://h/a%25" },
        // Separators written encoded, once or twice: decided on the decoded
        // text, cut from the original.
        { "https://h/auth/a%3Btoken=SECRET", "https://h/auth/a%3B***" },
        { "https://h/auth/a%3btoken=SECRET/x?y=1", "https://h/auth/a%3b***?***" },
        { "https://h/auth/token%3DSECRET/x", "https://h/auth/token%3D***/x" },
        { "https://h/auth/token%253DSECRET", "https://h/auth/token%253D***" },
        { "https://h/cs/index.html%253Ftoken=SECRET", "https://h/cs/index.html%253F***" },
        { "https://h/cs/index.html%25253ftoken=SECRET", "https://h/cs/index.html%25253f***" },
        { "https://h/cs/index.html%253Btoken=SECRET", "https://h/cs/index.html%253B***" },
        { "/cs%2Findex.html%3Ftoken=SECRET", "/cs%2Findex.html%3F***" },
        { "https://h/%31%33%38%30%30%30%30%30%30%30%30", "https://h/***" },
        // A segment's "key:value".
        { "https://h/auth/token:SECRET/x", "https://h/auth/token:***/x" },
        { "https://h/auth/token%3ASECRET", "https://h/auth/token%3A***" },
        { "/a/session:SECRET", "/a/session:***" },
        { "https://h/auth/token:", "https://h/auth/token:***" },
        // ...but a script's line and column stay.
        { "https://h/js/app.js:120:7", "https://h/js/app.js:120:7" },
        { "https://h/js/app.js:120", "https://h/js/app.js:120" },
        // User information without "scheme://", or with one the parser
        // reads otherwise: the host it finds, or nothing.
        { "//user:SECRET@h/p", "//h/p" },
        { "user:SECRET@h/p?x=1", "<address not shown>" },
        { "13800000000:SECRET@h", "<address not shown>" },
        { "https:/user:SECRET@h/p", "https://h/p" },
        { "https:\\user:SECRET@h\\p", "<address not shown>" },
        { "https:///user:SECRET@h/p", "https://h/p" },
        { "https:user:SECRET@h/p", "<address not shown>" },
        { "wss://user:SECRET@h:8443/push/ws", "wss://h:8443/push/ws" },
        { "https://user%3ASECRET%40h/p", "<address not shown>" },
        // A password that holds a separator: the parser's host is then
        // "user" with a port that is none.
        { "https://user:SEC/RET@h/p", "<address not shown>" },
        { "https://user:SEC?RET@h/p?x=1", "<address not shown>" },
        { "https://user:SEC#RET@h/p", "<address not shown>" },
        { "https://user:SEC/R@ET@h/p", "<address not shown>" },
        { "//user:SEC/RET@h/p", "<address not shown>" },
        // ...or one that is: host "user", port 1234, and the path up to the
        // '@' is masked.
        { "https://user:1234/5678@h/p", "https://user:1234/***@h/p" },
        { "https://user:1/SE/CRET@h/p", "https://user:1/***@h/p" },
        // A mail address written into the path.
        { "https://h/users/me@mail.example/x", "https://h/***@mail.example/x" },
        { "https://h/users/me%40mail.example", "https://h/***%40mail.example" },
        // ...while '@' in a query is the query's, and after a port an '@'
        // further on in the path is the path's: a port stays a port.
        { "https://h:8443/p?mail=a@b.example", "https://h:8443/p?***" },
        { "https://h/p?mail=a@b.example", "https://h/p?***" },
        { "https://h/@scope/pkg", "https://h/@scope/pkg" },
        { "https://h:8443/@scope/pkg", "https://h:8443/@scope/pkg" },
        // The payment codes' path in any case, with its slash encoded.
        { "/api/v2/UnionPay-QRCodes/qr-7f3e", "/api/v2/UnionPay-QRCodes/***" },
        { "https://h/api/v2/UNIONPAY-QRCODES/qr-7f3e/status", "https://h/api/v2/UNIONPAY-QRCODES/***/status" },
        { "/api/v2/unionpay-qrcodes%2Fqr-7f3e", "/api/v2/unionpay-qrcodes%2F***" },
        { "/api/v2/UnionPay-QRCodes%2fqr-7f3e%2Fstatus/x", "/api/v2/UnionPay-QRCodes%2f***/x" },
        { "/api/v2%2FUnionPay%2Dqrcodes%2Fqr-7f3e", "/api/v2%2FUnionPay%2Dqrcodes%2F***" },
        { "/api/v2/unionpay-qrcodes%252Fqr-7f3e", "/api/v2/unionpay-qrcodes%252F***" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTP::maskUrl(c.in), c.out) << c.in;
}

// The log file holds neither the phone number of a path, nor a query token,
// nor the Authorization header, on success or failure (a closed port).
TEST_F(HttpTest, LogFileCarriesNoSecretOfTheRequest)
{
    server.reply("POST", "/api/v1/phone-captchas/{ctcode_phone}", Reply::json({ { "cooldown", 60 } }));
    const std::string closed = "https://127.0.0.1:" + std::to_string(StandIn::unusedPort());

    // A file logger as the program sets one up, every level.
    const std::string logFile = str(path("qamlog.txt"));
    auto previous = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("http-file", std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile));
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e][T=%t][%^%l%$][%s:%#] %v");
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);

    const std::list<std::string> lines { "Authorization:Bearer SECRET-BEARER" };
    const std::string route = "/api/v1/phone-captchas/86-13712345678?token=SECRET-QUERY";
    HttpResponse ok;
    std::string answer;
    const bool sent = HTTP::post(ok, url(route), lines, "{}", &answer);
    HttpResponse failed;
    const bool refused = !HTTP::post(failed, closed + route, lines, "{}", &answer);
    logger->flush();
    spdlog::set_default_logger(previous);
    EXPECT_TRUE(sent) << ok.errorText();
    EXPECT_TRUE(refused);
    EXPECT_EQ(failed.curlCode(), CURLE_COULDNT_CONNECT);

    const std::string text = bytes(readFile(path("qamlog.txt")));
    for (const char* secret : { "SECRET", "13712345678", "1371234" })
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    EXPECT_NE(text.find("http POST " + server.baseUrl() + "/api/v1/phone-captchas/86-***?***"), std::string::npos) << text;
    EXPECT_NE(text.find("http POST " + closed + "/api/v1/phone-captchas/86-***?*** failed: 7 "), std::string::npos) << text;
}

// Every transfer, downloads and uploads included, carries the product's user
// agent once; a caller's own header line replaces it.
TEST_F(HttpTest, EveryTransferCarriesTheUserAgent)
{
    const std::string agent = "KorvaneCloud.pc.platform/9.9(1) ZorChannel(test)";
    HTTP::setUserAgent(agent);
    ASSERT_TRUE(writeFile(path("up.bin"), "abc"));
    server.reply("GET", "/ua", Reply::text("ok", "text/plain"));
    server.reply("POST", "/ua", Reply::text("ok", "text/plain"));
    server.reply("PATCH", "/ua", Reply::text("ok", "text/plain"));

    struct Case {
        const char* name;
        std::function<bool(const std::list<std::string>&)> run;
    };
    const std::string u = url("/ua");
    const Case cases[] = {
        { "get", [&](const auto& h) { HttpResponse r; std::string a; return HTTP::get(r, u, h, &a); } },
        { "post", [&](const auto& h) { HttpResponse r; std::string a; return HTTP::post(r, u, h, "{}", &a); } },
        { "getToFile", [&](const auto& h) { HttpResponse r; return HTTP::getToFile(r, u, h, str(path("down.bin")), {}, nullptr); } },
        { "postFile", [&](const auto& h) { HttpResponse r; std::string a; return HTTP::postFile(r, u, h, str(path("up.bin")), &a, {}, nullptr); } },
        { "patchFile", [&](const auto& h) { HttpResponse r; std::string a; return HTTP::patchFile(r, u, h, str(path("up.bin")), &a, {}, nullptr, 0, 3); } },
    };
    for (const Case& c : cases) {
        for (const bool own : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (own ? ", own header" : ""));
            server.clearRequests();
            ASSERT_TRUE(c.run(own ? std::list<std::string> { "User-Agent:Caller/2" } : std::list<std::string> {}));
            const auto got = server.lastRequest();
            ASSERT_TRUE(got);
            EXPECT_EQ(got->header("User-Agent"), own ? "Caller/2" : agent);
            EXPECT_EQ(headerCount(*got, "User-Agent"), 1);
        }
    }
}

// Sequential transfers to one host go over one kept connection, whatever
// each of them did; a failed transfer in between changes nothing for the next.
TEST_F(HttpTest, SequentialTransfersReuseTheConnection)
{
    server.reply("GET", "/r", Reply::text("ok", "text/plain"));
    server.reply("POST", "/r", Reply::text("ok", "text/plain"));
    server.reply("GET", "/missing", Reply::error(404, 404, "not found"));
    const std::string closed = "https://127.0.0.1:" + std::to_string(StandIn::unusedPort()) + "/r";

    std::string answer;
    for (int i = 0; i < 3; ++i) {
        HttpResponse a, b, c, d;
        EXPECT_TRUE(HTTP::get(a, url("/r"), {}, &answer));
        EXPECT_TRUE(HTTP::post(b, url("/r"), {}, "x", &answer));
        EXPECT_TRUE(HTTP::get(c, url("/missing"), {}, &answer));
        EXPECT_FALSE(HTTP::get(d, closed, {}, &answer));
        EXPECT_EQ(d.curlCode(), CURLE_COULDNT_CONNECT);
    }
    // The stand-in's relay opens one backend connection per client connection.
    std::set<std::string> ports;
    for (const auto& r : server.requests())
        ports.insert(r.header("REMOTE_PORT"));
    EXPECT_EQ(server.requests().size(), 9u);
    EXPECT_EQ(ports.size(), 1u);
}

// A kept connection left idle beyond the limit is not used again (the server
// may be closing it just then); calls in quick succession share one.
TEST_F(HttpTest, ConnectionIdleBeyondTheLimitIsNotUsedAgain)
{
    server.reply("GET", "/r", Reply::text("ok", "text/plain"));
    HTTP::setKeptConnectionIdleLimit(0); // idle for a whole second is too long
    std::string answer;
    HttpResponse a, b, c;
    ASSERT_TRUE(HTTP::get(a, url("/r"), {}, &answer));
    ASSERT_TRUE(HTTP::get(b, url("/r"), {}, &answer));
    // The idle time itself is what is tested here.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(HTTP::get(c, url("/r"), {}, &answer));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("REMOTE_PORT"), requests[1].header("REMOTE_PORT"));
    EXPECT_NE(requests[1].header("REMOTE_PORT"), requests[2].header("REMOTE_PORT"));
}

// Shut-down releases the kept handles; a transfer after it still works.
TEST_F(HttpTest, TransfersWorkAfterGlobalCleanup)
{
    server.reply("GET", "/r", Reply::text("ok", "text/plain"));
    ASSERT_TRUE(HTTP::globalInit());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HttpResponse resp;
        std::string answer;
        EXPECT_TRUE(HTTP::get(resp, url("/r"), {}, &answer)) << resp.errorText();
        EXPECT_EQ(answer, "ok");
        HTTP::globalCleanup();
    }
}
