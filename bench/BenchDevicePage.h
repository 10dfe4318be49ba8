#pragma once
// The device page in a benchmark process: a signed-in client pointed at the
// stand-in, its device model quiet but for the bench's own calls, and the
// page shown as the main window holds it.
#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <fmt/format.h>

#include "BenchEvents.h"
#include "ClientSession.h"
#include "DeviceMgnModel.h"
#include "DeviceMgtView.h"
#include "DeviceThumbnailView.h"
#include "OperatorStandIn.h"
#include "SystemStateModel.h"
#include "ZorApplication.h"

namespace BenchDevicePage {

// The work a change leaves behind for the event loop (layouts, polish,
// deferred deletes), done.
inline void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

template <class Pred>
bool waitFor(Pred done, int ms = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        BenchEvents::waitForEvents(20);
    }
    return true;
}

struct Page {
    std::shared_ptr<DeviceMgnModel> devices;
    QWidget* host = nullptr; // owns the page; the caller deletes it
    DeviceThumbnailView* grid = nullptr;
};

// Signs in at the stand-in with the cipher offset and shows the page at
// 1280 x 800; no reload on a connectivity change and no expiry check of the
// model's own timer. An empty grid means it failed; what failed is printed
// under name.
inline Page open(StandIn::OperatorStandIn& server, int offset, const char* name)
{
    Page out;
    StandIn::pointClientAt(server);
    if (!StandIn::restoreSession(server, offset)) {
        fmt::print("{}: no session\n", name);
        return out;
    }
    out.devices = getModel<DeviceMgnModel>();
    if (!out.devices) {
        fmt::print("{}: no device model\n", name);
        return out;
    }
    if (auto state = getModel<SystemStateModel>())
        state->setTickInterval(3600 * 1000);
    out.devices->setCheckInterval(3600 * 1000);

    out.host = new QWidget();
    auto* hostLayout = new QVBoxLayout(out.host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto* page = new DeviceMgtView(out.host);
    hostLayout->addWidget(page);
    out.host->resize(1280, 800);
    out.host->show();
    out.grid = page->thumbnailView();
    if (!out.grid)
        fmt::print("{}: the page has no grid\n", name);
    return out;
}

}
