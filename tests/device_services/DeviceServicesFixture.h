#pragma once
// The device service windows against the stand-in: a signed-in client whose
// user record is loaded (the own phone number), a device world, and the
// stand-in's transfer, lending, replacement and captcha routes.
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "ConfirmDialog.h"
#include "DeviceServicesService.h"
#include "ToastWindow.h"
#include "ZorViewManagerImpl.h"

using Route = StandIn::DeviceServicesService::Route;

struct Toast {
    QString text;
    bool success = false;
};

class DeviceServicesFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ToastWindow::setCloseInterval(60000);
        services.install(server);
        services.installCaptcha(server);
        auto session = getModel<UserSessionModel>();
        bool fetched = false;
        session->getUserInfo([&fetched](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
    }

    void TearDown() override
    {
        services.releaseAll();
        manager()->closeAllViews();
        closePopups();
        TestEnv::drain();
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        DeviceFixture::TearDown();
    }

    static ZorViewManagerImpl* manager()
    {
        return dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
    }

    // Opens a window through the view manager, as the device page does.
    template <class W>
    W* route(int viewType, OpenParams params = {})
    {
        manager()->Route(viewType, std::move(params), 0, false);
        return qobject_cast<W*>(manager()->findView(viewType));
    }

    static void closePopups()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
    }

    static std::vector<Toast> toasts()
    {
        std::vector<Toast> out;
        for (QWidget* w : QApplication::allWidgets()) {
            auto* toast = qobject_cast<ToastWindow*>(w);
            if (!toast || !toast->isVisible())
                continue;
            Toast t;
            if (auto* label = toast->findChild<QLabel*>("lbl"))
                t.text = label->text();
            if (auto* green = toast->findChild<QLabel*>("icongreen"))
                t.success = green->isVisibleTo(toast);
            out.push_back(t);
        }
        return out;
    }

    // Waits for a toast with the text and says whether it looked successful.
    bool waitToast(const QString& text, bool* success = nullptr)
    {
        bool found = false;
        TestEnv::waitFor(
            [&] {
                for (const Toast& t : toasts()) {
                    if (t.text == text) {
                        found = true;
                        if (success)
                            *success = t.success;
                    }
                }
                return found;
            },
            15000);
        if (!found) {
            for (const Toast& t : toasts())
                ADD_FAILURE() << "toast on show: " << t.text.toStdString();
        }
        return found;
    }

    bool waitCalls(Route r, size_t n)
    {
        return TestEnv::waitFor([&] { return services.calls(r).size() >= n; }, 15000);
    }

    // Waits until the stand-in holds n requests of the route.
    bool waitHeld(Route r, int n)
    {
        return TestEnv::waitFor([&] { return services.waiting(r) >= n; }, 15000);
    }

    static std::vector<std::string> idsOf(const nlohmann::json& array)
    {
        std::vector<std::string> out;
        for (const auto& v : array)
            out.push_back(v.get<std::string>());
        return out;
    }

    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    static void scrollToBottom(QScrollArea* area)
    {
        area->widget()->adjustSize();
        QScrollBar* bar = area->verticalScrollBar();
        // The bar takes the new rows' height once the layout has run, which a
        // loaded machine may not have done yet.
        TestEnv::waitFor([bar] { return bar->maximum() > 0; }, 5000);
        bar->setValue(0);
        bar->setValue(bar->maximum());
    }

    StandIn::DeviceServicesService services;
};
