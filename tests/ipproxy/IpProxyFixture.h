#pragma once
// The IP-proxy service against the stand-in: a signed-in client, a device
// world whose proxies the stand-in's IP-proxy service switches and changes,
// and helpers that wait for model callbacks.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include "../devices/DeviceFixture.h"
#include "DeviceOpsService.h"
#include "IPProxyModel.h"
#include "IpProxyService.h"

// Outside text that would make a rich-text label read a local file.
inline const QString kOutsideMarker = QStringLiteral("ipproxy-outside");
inline QString hostileText(const QString& what)
{
    return what + QStringLiteral("<img src=\"/tmp/%1.png\"><a href=\"https://example.com\">x</a>").arg(kOutsideMarker);
}

// Every label under root that shows hostile text (by its marker) shows it
// as plain text or escaped, and so does every tooltip; returns how many
// labels show it.
inline int expectOutsideTextInert(const QWidget* root)
{
    int shown = 0;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().contains(kOutsideMarker))
            continue;
        ++shown;
        EXPECT_TRUE(label->textFormat() == Qt::PlainText || !label->text().contains(QStringLiteral("<img")))
            << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
    for (const QWidget* w : root->findChildren<QWidget*>())
        EXPECT_FALSE(w->toolTip().contains(QStringLiteral("<img"))) << w->objectName().toStdString();
    return shown;
}

class IpProxyFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        proxies.attach(world);
        proxies.install(server);
        model = getModel<IPProxyModel>();
        ASSERT_TRUE(model);
    }

    void TearDown() override
    {
        // Closes the push channel, so the next test's opens on its own server.
        if (m_pushOpen)
            signOut();
        DeviceFixture::TearDown();
    }

    void openPush()
    {
        openPushChannel();
        m_pushOpen = true;
    }

    // What one model callback received, and how often it ran.
    template <class Res>
    struct Outcome {
        int calls = 0;
        ModelResult result;
        Res res;
    };

    // Runs one model operation and waits for its callback (and a little
    // beyond, to see that it runs once).
    template <class Res, class Start>
    Outcome<Res> run(Start&& start)
    {
        auto out = std::make_shared<Outcome<Res>>();
        start([out](ModelResult r, Res res) {
            ++out->calls;
            out->result = std::move(r);
            out->res = std::move(res);
        });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out->calls > 0; }, 15000)) << "no callback";
        QCoreApplication::processEvents();
        return *out;
    }

    Outcome<IPProxy::Operation::Res> operate(std::string op, std::string main, std::vector<std::string> ids)
    {
        return run<IPProxy::Operation::Res>([&](auto cb) {
            model->operateIpAgent({ std::move(main), std::move(op), std::move(ids) }, cb);
        });
    }

    // A proxy bought until that many seconds from now.
    void buyProxy(const std::string& id, long long seconds, bool enabled = false, const std::string& ip = "")
    {
        proxies.setProxy(id, enabled, ip, nowSeconds() + seconds);
    }

    StandIn::IpProxyService proxies;
    std::shared_ptr<IPProxyModel> model;

private:
    bool m_pushOpen = false;
};
