#include "TestEnv.h"
#include "ServiceTestSupport.h"

#include <string>
#include <thread>

#include <QThreadPool>

#include <httplib.h>

#include "PlatformShell.h"
#include "../view/ViewTestSupport.h"

namespace ServiceTest {

namespace {

// Asks for a client-log upload once the bridge is ready.
const std::string kServicePage = std::string("<html><head><title>service</title></head><body><p>customer service</p>")
    + ViewTest::kUploadLogScript + "</body></html>";

}

struct PageHost::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<PageHit> hits;
    bool redirectAway = false;
};

PageHost& PageHost::instance()
{
    static PageHost* host = new PageHost; // never destroyed: its thread runs until exit
    return *host;
}

PageHost::PageHost()
    : d(new Impl)
{
    d->server.Get("/cs", [this](const httplib::Request& req, httplib::Response& res) {
        PageHit hit { req.get_header_value("Host"), req.path, req.target, {} };
        for (const auto& p : req.params)
            hit.params.insert(p);
        bool away = false;
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->hits.push_back(hit);
            away = d->redirectAway && hit.host.rfind("127.0.0.1", 0) == 0;
        }
        if (away) {
            res.set_redirect(url("localhost", "/cs").c_str());
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(kServicePage, "text/html; charset=utf-8");
    });
    m_port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
}

std::string PageHost::url(const std::string& host, const std::string& pathAndQuery) const
{
    return "http://" + host + ":" + std::to_string(m_port) + pathAndQuery;
}

std::vector<PageHit> PageHost::hits(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<PageHit> out;
    for (const auto& h : d->hits) {
        if (h.path == path)
            out.push_back(h);
    }
    return out;
}

void PageHost::clearHits()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->hits.clear();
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
        out.push_back({ label ? label->text() : QString(), green && green->isVisibleTo(toast) });
    }
    return out;
}

int countToasts(const QString& text)
{
    int n = 0;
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
    ViewTest::flushDeletes();
}

void Fixture::SetUp()
{
    StandInFixture::SetUp();
    PageHost::instance().clearHits();
    PageHost::instance().setRedirectAway(false);
    ToastWindow::setCloseInterval(600000);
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
    ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            w->close();
    }
    ViewTest::flushDeletes();
    StandInFixture::TearDown();
}

}
