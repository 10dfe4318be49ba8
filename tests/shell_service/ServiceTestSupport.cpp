#include "TestEnv.h"
#include "ServiceTestSupport.h"

#include <string>

#include "PlatformShell.h"
#include "TlsTrust.h"
#include "../view/ViewTestSupport.h"

namespace ServiceTest {

namespace {

// Asks for a client-log upload once the bridge is ready.
const std::string kServicePage = std::string("<html><head><title>service</title></head><body><p>customer service</p>")
    + ViewTest::kUploadLogScript + "</body></html>";

}

struct PageHost::Impl {
    StandIn::OperatorStandIn server;
    mutable std::mutex mutex;
    bool redirectAway = false;
};

PageHost& PageHost::instance()
{
    static PageHost* host = new PageHost; // never destroyed: its threads run until exit
    return *host;
}

PageHost::PageHost()
    : d(new Impl)
{
    d->server.on("GET", "/cs", [this](const StandIn::Request& req) {
        bool away = false;
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            away = d->redirectAway && req.header("Host").rfind("127.0.0.1", 0) == 0;
        }
        if (away) {
            StandIn::Reply moved = StandIn::Reply::empty(302);
            moved.headers.emplace_back("Location", url("localhost", "/cs"));
            return moved;
        }
        StandIn::Reply page = StandIn::Reply::text(kServicePage, "text/html; charset=utf-8");
        // no-store keeps the browser from reusing a cached copy.
        page.headers.emplace_back("Cache-Control", "no-store");
        return page;
    });
    EXPECT_TRUE(d->server.start()) << "the page host did not start";
}

int PageHost::port() const
{
    return d->server.port();
}

std::string PageHost::hostPort() const
{
    return d->server.hostPort();
}

std::string PageHost::url(const std::string& host, const std::string& pathAndQuery) const
{
    return "https://" + host + ":" + std::to_string(port()) + pathAndQuery;
}

std::vector<PageHit> PageHost::allHits() const
{
    std::vector<PageHit> out;
    for (const auto& r : d->server.requests())
        out.push_back({ r.header("Host"), r.path, r.query.empty() ? r.path : r.path + "?" + r.query, r.params });
    return out;
}

std::vector<PageHit> PageHost::hits(const std::string& path) const
{
    std::vector<PageHit> out;
    // allHits returns a fresh vector, so the matching hits can be moved out of it.
    for (auto& h : allHits()) {
        if (h.path == path)
            out.push_back(std::move(h));
    }
    return out;
}

void PageHost::clearHits()
{
    d->server.clearRequests();
}

void PageHost::setRedirectAway(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->redirectAway = on;
}

std::vector<Toast> toasts()
{
    std::vector<Toast> out;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* toast = qobject_cast<ToastWindow*>(w);
        if (!toast || !toast->isVisible())
            continue;
        auto* label = toast->findChild<QLabel*>("lbl");
        auto* green = toast->findChild<QLabel*>("icongreen");
        // A toast without its label gives empty text; success needs the green icon visible within
        // the toast.
        out.push_back({ label ? label->text() : QString(), green && green->isVisibleTo(toast) });
    }
    return out;
}

int countToasts(const QString& text)
{
    int n = 0;
    // Each toast whose text matches exactly adds one.
    for (const Toast& t : toasts())
        n += t.text == text;
    return n;
}

void closeToasts()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* toast = qobject_cast<ToastWindow*>(w))
            toast->close();
    }
    // Lets any deletion that closing queued run before the caller goes on.
    ViewTest::flushDeletes();
}

void Fixture::SetUp()
{
    StandInFixture::SetUp();
    // The API on the test's stand-in, the web pages on the page host: both
    // the operator's own.
    CommonDataType::RepositoryDomain domain;
    domain.logic = server.hostPort();
    domain.h5 = PageHost::instance().hostPort();
    AppEnvironment::instance()->setDomains(domain);
    // As start-up does: Qt's trust, which the pages' certificates are
    // checked against, gets the stand-ins' CA.
    ASSERT_TRUE(Platform::TlsTrust::applyToQt());
    PageHost::instance().clearHits();
    PageHost::instance().setRedirectAway(false);
    // A ten-minute interval keeps toasts on screen until the test reads and closes them.
    ToastWindow::setCloseInterval(600000);
    // The URL is recorded instead of opened, and returning true reports the open as done.
    Platform::setUrlOpener([this](const QUrl& url) {
        opened.push_back(url.toString(QUrl::FullyEncoded));
        return true;
    });
}

void Fixture::TearDown()
{
    // Answers still under way arrive now, while this test's stand-in runs,
    // rather than as failures in the next test.
    TestEnv::drain();
    Platform::setUrlOpener({});
    closeToasts();
    // Restores the default so that code running after this fixture gets the normal interval.
    ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            w->close();
    }
    ViewTest::flushDeletes();
    StandInFixture::TearDown();
}

}
