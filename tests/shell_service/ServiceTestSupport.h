#pragma once
// Shared by the customer-service and announcement tests: the operator's web
// host on this machine for the pages the client loads, the toasts on screen,
// and a fixture over the operator stand-in that cleans up the windows.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QUrl>

#include "StandInFixture.h"
#include "ToastWindow.h"

namespace ServiceTest {

// One request the page host received.
struct PageHit {
    std::string host; // the Host header: "127.0.0.1:<port>" or "localhost:<port>"
    std::string path;
    std::string target; // path and raw query, as sent
    std::multimap<std::string, std::string> params; // decoded query
};

// The operator's web host: a stand-in of its own serving the customer-service
// test page over TLS on 127.0.0.1 for the whole test process (so the link that
// the settings model keeps stays valid). The fixture names it as the
// environment's web host, which makes its address one of the operator's own.
// "/cs" is a page that asks for a client-log upload as soon as the bridge is
// ready; with redirectAway set, "/cs" on 127.0.0.1 sends the browser to the
// same page on "localhost", a host of its own.
class PageHost {
public:
    static PageHost& instance();

    int port() const;
    std::string hostPort() const; // "127.0.0.1:<port>"
    std::string url(const std::string& host, const std::string& pathAndQuery) const;

    std::vector<PageHit> hits(const std::string& path) const;
    // Every request it received, whatever its path.
    std::vector<PageHit> allHits() const;
    void clearHits();
    void setRedirectAway(bool on);

private:
    PageHost();
    struct Impl;
    Impl* d; // lives until the process ends
};

// A toast on screen: its text and whether it has the success look.
struct Toast {
    QString text;
    bool success = false;
};
std::vector<Toast> toasts();
int countToasts(const QString& text);
void closeToasts();

// The stand-in fixture with toasts that stay until the test closes them, no
// URL ever handed to the desktop (recorded instead), and every window of the
// test closed afterwards.
class Fixture : public StandInFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<QString> opened; // URLs handed to the desktop
};

}
