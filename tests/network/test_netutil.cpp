#include <string>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "OperatorStandIn.h"
#include "http.h"
#include "netutil.h"

using Util::Net::DownloadCache;
using Util::Net::Downloader;

namespace {

struct Answer {
    bool success = false;
    std::string url;
    std::string content;
    bool onGuiThread = false;
    bool senderAlive = false; // the downloader still existed when its answer arrived
};

struct Outcome {
    std::vector<Answer> answers;
    bool deleted = false;
};

// Starts one downloader the way a view does (a receiver object on the GUI
// thread) and waits, with deferred deletes handled as the GUI loop would,
// until it has answered and is gone.
Outcome download(const std::string& url, int starts = 1)
{
    Outcome out;
    QObject receiver;
    Downloader* d = Downloader::create();
    EXPECT_EQ(d->parent(), nullptr);
    QPointer<Downloader> alive(d);
    QObject::connect(d, &Downloader::finishSig, &receiver,
                     [&out, &alive](bool success, std::string u, std::string content) {
                         const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
                         out.answers.push_back({ success, u, content, gui, !alive.isNull() });
                     });
    for (int i = 0; i < starts; ++i)
        d->start(url);
    out.deleted = QTest::qWaitFor([&] { return !out.answers.empty() && alive.isNull(); }, 30000);
    // Let anything still on its way arrive, so a second answer would be seen.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
    return out;
}

std::string binaryPicture(const std::string& tag)
{
    std::string body("\x89PNG\r\n\x1a\n", 8);
    body.push_back('\0');
    body += tag;
    body.push_back('\xff');
    return body;
}

// The log line that holds text, or "".
std::string lineWith(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return {};
    const size_t begin = log.rfind('\n', at);
    const size_t end = log.find('\n', at);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    return log.substr(from, (end == std::string::npos ? log.size() : end) - from);
}

}

TEST(DownloadCache, KeysAreTheExactUrlTexts)
{
    auto cache = DownloadCache::instance();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache, DownloadCache::instance());

    const std::string base = "https://cache.test/KeysAreTheExactUrlTexts/a.png";
    cache->put(base, "one");

    std::string content = "untouched";
    for (const std::string& other : { base + "/", base + "?v=1", std::string("HTTPS://cache.test/KeysAreTheExactUrlTexts/a.png"),
                                      std::string("https://cache.test:443/KeysAreTheExactUrlTexts/a.png") }) {
        EXPECT_FALSE(cache->get(other, content)) << other;
        EXPECT_EQ(content, "untouched") << other;
    }
    EXPECT_TRUE(cache->get(base, content));
    EXPECT_EQ(content, "one");

    cache->put(base, std::string("t\0wo", 4)); // a later store replaces the entry
    EXPECT_TRUE(cache->get(base, content));
    EXPECT_EQ(content, std::string("t\0wo", 4));
}

class DownloaderTest : public ::testing::Test {
protected:
    // Before the first transfer of the process reads the variable.
    static void SetUpTestSuite()
    {
        StandIn::trustSharedCertificates();
        HTTP::globalInit();
    }

    void SetUp() override { ASSERT_TRUE(server.start()); }
    void TearDown() override { server.stop(); }

    // A path no earlier test used: the cache lives for the whole process and
    // a later stand-in may get an earlier one's port.
    static std::string freshPath(const std::string& name)
    {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return "/dl/" + std::string(info->name()) + "/" + std::to_string(++counter) + "/" + name;
    }

    std::string url(const std::string& path) const { return server.baseUrl() + path; }
    size_t hits(const std::string& path) const { return server.requestsTo(path).size(); }

    StandIn::OperatorStandIn server;
};

TEST_F(DownloaderTest, SecondDownloaderForAUrlAnswersFromTheCache)
{
    const std::string path = freshPath("icon.png");
    const std::string body = binaryPicture("first");
    server.reply("GET", path, StandIn::Reply::text(body, "image/png"));

    const Outcome first = download(url(path));
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_TRUE(first.answers[0].success);
    EXPECT_EQ(first.answers[0].url, url(path));
    EXPECT_EQ(first.answers[0].content, body);
    ASSERT_EQ(hits(path), 1u);
    // A picture host gets no credentials of ours, and no user agent either.
    EXPECT_FALSE(server.requestsTo(path)[0].hasHeader("Authorization"));
    EXPECT_FALSE(server.requestsTo(path)[0].hasHeader("User-Agent"));

    // The server now answers differently; the cached body must win.
    server.reply("GET", path, StandIn::Reply::text(binaryPicture("second"), "image/png"));
    LogCapture log;
    const Outcome second = download(url(path));
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_TRUE(second.answers[0].success);
    EXPECT_EQ(second.answers[0].content, body);
    EXPECT_EQ(hits(path), 1u);
    EXPECT_EQ(lineWith(log.text(), "cache hit").rfind("trace|", 0), 0u) << log.text();
}

TEST_F(DownloaderTest, NotFoundIsNotCachedAndFetchedAgain)
{
    const std::string path = freshPath("gone.png");
    server.reply("GET", path, StandIn::Reply::text("<html>missing</html>", "text/html", 404));

    for (int round = 1; round <= 2; ++round) {
        LogCapture log;
        const Outcome out = download(url(path));
        ASSERT_EQ(out.answers.size(), 1u);
        EXPECT_FALSE(out.answers[0].success);
        EXPECT_EQ(out.answers[0].content, "<html>missing</html>"); // what was received
        EXPECT_EQ(hits(path), static_cast<size_t>(round));
        EXPECT_FALSE(log.contains("cache hit"));
    }

    // Once the picture exists, the next downloader gets it and caches it.
    server.reply("GET", path, StandIn::Reply::text(binaryPicture("back"), "image/png"));
    EXPECT_TRUE(download(url(path)).answers.at(0).success);
    EXPECT_TRUE(download(url(path)).answers.at(0).success);
    EXPECT_EQ(hits(path), 3u);
}

// A picture over the bound of what is read into memory fails, hands nothing
// on and is not cached; once it fits, it is fetched again and kept.
TEST_F(DownloaderTest, APictureOverItsBoundFailsAndIsNotCached)
{
    const std::string path = freshPath("huge.png");
    StandIn::Reply huge;
    huge.contentType = "image/png";
    huge.largeBody = 16 * 1024 * 1024;
    huge.largeBodyUnsized = true;
    server.reply("GET", path, huge);

    const Outcome out = download(url(path));
    ASSERT_EQ(out.answers.size(), 1u);
    EXPECT_FALSE(out.answers[0].success);
    EXPECT_TRUE(out.answers[0].content.empty()) << out.answers[0].content.size() << " bytes handed on";
    std::string cached;
    EXPECT_FALSE(DownloadCache::instance()->get(url(path), cached));

    server.reply("GET", path, StandIn::Reply::text(binaryPicture("fits"), "image/png"));
    EXPECT_TRUE(download(url(path)).answers.at(0).success);
    EXPECT_TRUE(DownloadCache::instance()->get(url(path), cached));
    EXPECT_EQ(hits(path), 2u);
}

TEST_F(DownloaderTest, UrlsDifferingInAQueryParameterAreCachedSeparately)
{
    const std::string path = freshPath("thumb.png");
    server.on("GET", path, [](const StandIn::Request& r) {
        const auto v = r.params.find("v");
        return StandIn::Reply::text("picture " + (v == r.params.end() ? std::string("none") : v->second), "image/png");
    });
    const std::string a = url(path) + "?id=7&v=1";
    const std::string b = url(path) + "?id=7&v=2";

    EXPECT_EQ(download(a).answers.at(0).content, "picture 1");
    EXPECT_EQ(download(b).answers.at(0).content, "picture 2");
    EXPECT_EQ(hits(path), 2u);

    // Each is now served from its own entry.
    EXPECT_EQ(download(b).answers.at(0).content, "picture 2");
    EXPECT_EQ(download(a).answers.at(0).content, "picture 1");
    EXPECT_EQ(hits(path), 2u);
}

TEST_F(DownloaderTest, AnswersOnceOnTheGuiThreadAndDeletesItself)
{
    // A port where nothing listens.
    std::string refused;
    {
        StandIn::OperatorStandIn gone;
        ASSERT_TRUE(gone.start());
        refused = gone.baseUrl() + "/nothing.png";
        gone.stop();
    }

    const std::string cachedPath = freshPath("cached.png");
    server.reply("GET", cachedPath, StandIn::Reply::text("cached", "image/png"));
    ASSERT_TRUE(download(url(cachedPath)).answers.at(0).success);

    const std::string okPath = freshPath("ok.png");
    const std::string notFoundPath = freshPath("404.png");
    const std::string errorPath = freshPath("500.png");
    const std::string droppedPath = freshPath("dropped.png");
    server.reply("GET", okPath, StandIn::Reply::text("ok", "image/png"));
    server.reply("GET", notFoundPath, StandIn::Reply::text("", "text/html", 404));
    server.reply("GET", errorPath, StandIn::Reply::text("boom", "text/html", 500));
    StandIn::Reply dropped = StandIn::Reply::text(std::string(4096, 'x'), "image/png");
    dropped.dropConnection = true;
    server.reply("GET", droppedPath, dropped);

    struct Case {
        const char* name;
        std::string url;
        bool success;
    };
    const std::vector<Case> cases {
        { "cache hit", url(cachedPath), true },
        { "fetched", url(okPath), true },
        { "404", url(notFoundPath), false },
        { "500", url(errorPath), false },
        { "connection dropped", url(droppedPath), false },
        { "connection refused", refused, false },
    };
    for (const Case& c : cases) {
        const Outcome out = download(c.url);
        EXPECT_TRUE(out.deleted) << c.name;
        ASSERT_EQ(out.answers.size(), 1u) << c.name;
        EXPECT_EQ(out.answers[0].success, c.success) << c.name;
        EXPECT_EQ(out.answers[0].url, c.url) << c.name;
        EXPECT_TRUE(out.answers[0].onGuiThread) << c.name;
        EXPECT_TRUE(out.answers[0].senderAlive) << c.name << ": deleted before its answer arrived";
    }
}

TEST_F(DownloaderTest, ASecondStartIsIgnored)
{
    const std::string path = freshPath("twice.png");
    server.reply("GET", path, StandIn::Reply::text("once", "image/png"));

    const Outcome out = download(url(path), 2);
    EXPECT_TRUE(out.deleted);
    ASSERT_EQ(out.answers.size(), 1u);
    EXPECT_EQ(out.answers[0].content, "once");
    EXPECT_EQ(hits(path), 1u);
}

TEST_F(DownloaderTest, StartLineLeavesTheQueryOut)
{
    const std::string path = freshPath("private.png");
    server.reply("GET", path, StandIn::Reply::text("p", "image/png"));
    const std::string withToken = url(path) + "?token=s3cr3t-value&sig=abc";

    LogCapture log;
    const Outcome out = download(withToken);
    ASSERT_EQ(out.answers.size(), 1u);
    EXPECT_TRUE(out.answers[0].success);
    EXPECT_EQ(out.answers[0].url, withToken); // the receiver still gets the URL it asked for
    ASSERT_EQ(server.requestsTo(path).size(), 1u);
    EXPECT_EQ(server.requestsTo(path)[0].query, "token=s3cr3t-value&sig=abc");

    const std::string line = lineWith(log.text(), "start download ");
    EXPECT_EQ(line.rfind("debug|", 0), 0u) << log.text();
    EXPECT_NE(line.find("start download " + url(path)), std::string::npos) << line;
    EXPECT_FALSE(log.contains("s3cr3t")) << log.text();
    EXPECT_FALSE(log.contains("sig=abc")) << log.text();
}
