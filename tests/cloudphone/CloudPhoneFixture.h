#pragma once
// A cloud-phone view model against the stand-in's device side: the account's
// devices in two regions, one gateway path per region, the media server's
// quick connect, and a small delegate that records what the view model asked
// of its window and answers the local offer as the media view would.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/ViewTestSupport.h"
#include "CloudPhoneService.h"
#include "CloudPhoneViewModel.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceMgnModel.h"
#include "DeviceWorld.h"
#include "GatewayWebSockModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "ToastWindow.h"
#include "UserOperationCmder.h"

// A text of the view model as the user sees it (the Chinese catalogue is
// loaded in these binaries).
inline std::string vmText(const char* source)
{
    return QCoreApplication::translate("CloudPhoneViewModel", source).toStdString();
}

// One call the view model made on its window.
struct DelegateCall {
    std::string op;
    std::string arg;
};

class TestDelegate : public CloudPhoneViewModel::Delegate {
public:
    // How the media view answers createLocalOffer: with this text, a turn of
    // the event loop later; empty: never (the offer stays pending).
    std::string localOffer = "client-offer-sdp";
    // What the media view sends back on a remote offer (its own signalling
    // text); empty: nothing.
    std::string answerText;
    bool cameraResult = true;
    bool microphoneResult = true;
    std::weak_ptr<CloudPhoneViewModel> vm;
    std::vector<DelegateCall> calls;

    std::vector<std::string> argsOf(const std::string& op) const
    {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (c.op == op)
                out.push_back(c.arg);
        }
        return out;
    }
    int count(const std::string& op) const { return static_cast<int>(argsOf(op).size()); }

    void createLocalOffer(std::string deviceId) override
    {
        record("createLocalOffer", deviceId);
        if (localOffer.empty())
            return;
        std::weak_ptr<CloudPhoneViewModel> weak = vm;
        const std::string offer = localOffer;
        QTimer::singleShot(0, [weak, deviceId, offer] {
            if (auto self = weak.lock())
                self->onLocalOfferAccived(deviceId, offer);
        });
    }
    void setRemoteOffer(std::string sdp) override
    {
        record("setRemoteOffer", sdp);
        if (answerText.empty())
            return;
        if (auto self = vm.lock())
            self->sendToGateway(answerText);
    }
    void setRemoteAnswer(std::string sdp) override { record("setRemoteAnswer", sdp); }
    void cancelLocalOffer() override { record("cancelLocalOffer", ""); }
    void setScreenRotation(int orientation) override { record("setScreenRotation", std::to_string(orientation)); }
    void setInputEnabled(bool enabled) override { record("setInputEnabled", enabled ? "1" : "0"); }
    void setQuality(std::string quality) override { record("setQuality", quality); }
    void setDeviceName(std::string name) override { record("setDeviceName", name); }
    void setDeviceId(std::string deviceId) override { record("setDeviceId", deviceId); }
    void setDelay(int ms) override { record("setDelay", std::to_string(ms)); }
    void setPacketLoss(double rate) override { record("setPacketLoss", std::to_string(rate)); }
    void bringToFront() override { record("bringToFront", ""); }
    void closeWindow() override { record("closeWindow", ""); }
    void setRoot(bool root) override { record("setRoot", root ? "1" : "0"); }
    void showDebugWidget() override { record("showDebugWidget", ""); }
    void setDebugText(QString text) override { record("setDebugText", text.toStdString()); }
    void setSyncSwitchVisible(bool visible) override { record("setSyncSwitchVisible", visible ? "1" : "0"); }
    void setFlashPhoneDeviceId(std::string deviceId) override { record("setFlashPhoneDeviceId", deviceId); }
    void setLinkState(int state) override { record("setLinkState", std::to_string(state)); }
    bool enableCamera(bool enable) override
    {
        record("enableCamera", enable ? "1" : "0");
        return cameraResult;
    }
    bool enableMicrophone(bool enable) override
    {
        record("enableMicrophone", enable ? "1" : "0");
        return microphoneResult;
    }

private:
    void record(const char* op, std::string arg) { calls.push_back({ op, std::move(arg) }); }
};

class CloudPhoneFixture : public StandInFixture {
protected:
    // Devices: "m" and "e2" in cn-east, "s1" and "s2" in cn-south, "n" in cn-east.
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        nlohmann::json records = nlohmann::json::array();
        for (const auto& [id, region] : regions) {
            StandIn::DeviceRow row;
            row.id = id;
            row.name = "Phone " + id;
            nlohmann::json r = world.record(row, false);
            r["region"] = region;
            records.push_back(r);
        }
        world.setOwnRecords(records);
        world.install(server);
        installService(service);

        devices = getModel<DeviceMgnModel>();
        connection = getModel<DeviceConnectionModel>();
        gateway = getModel<GatewayWebSockModel>();
        ASSERT_TRUE(devices && connection && gateway);
        bool loaded = false;
        devices->queryDevices([&loaded](ModelResult, DeviceMgn::GetDevices::Res) { loaded = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return loaded; }, TestEnv::kArrivalMs));
        ASSERT_FALSE(devices->deviceById("s2").id.empty());
        // The quick-connect switch is read from the settings cache only, as
        // after the program's start-up prefetch (the stand-in's value: on).
        bool fetched = false;
        getModel<CustomizeSettingsModel>()->getConfig(
            { "pc_playing_setting", "quick_offer_v2" },
            [&fetched](ModelResult, CustomizeSettings::GetConfig::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, TestEnv::kArrivalMs));
    }

    void TearDown() override
    {
        closeViewModel();
        ViewTest::clearDialogsAndToasts();
        StandInFixture::TearDown();
    }

    // The fixture's devices and regions on a device side, installed on the
    // server (replacing the routes and frame listener of any earlier one).
    void installService(StandIn::CloudPhoneService& s)
    {
        for (const auto& [id, region] : regions)
            s.setDevice({ id, region, id == "m", world.now() + 30 * 86400 });
        s.setRegions({ "cn-east", "cn-south" });
        s.install(server);
    }

    // Opens a window's view model as the window does: made shared, then init.
    // with: a delegate other than the fixture's recording one.
    void open(const OpenParams& params, int localOfferLimitMs = TestEnv::kArrivalMs, TestDelegate* with = nullptr)
    {
        TestDelegate& delegate = with ? *with : this->delegate;
        vm = std::make_shared<CloudPhoneViewModel>(&delegate);
        delegate.vm = vm;
        vm->setLocalOfferLimit(localOfferLimitMs);
        vm->init(params);
    }

    // Also waits for the stand-in to see the gateway sockets closed: until
    // then a socket count taken for the next window would include the old ones.
    void closeViewModel()
    {
        const bool hadOne = vm != nullptr;
        vm.reset();
        TestEnv::drain();
        if (hadOne)
            waitForSockets(0);
    }

    static std::string idsText(const std::vector<std::string>& ids) { return nlohmann::json(ids).dump(); }

    // The authentication frames the gateway paths received, in order.
    std::vector<nlohmann::json> authFrames() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& f : server.socketFrames(StandIn::SocketKind::Gateway)) {
            if (f.auth) {
                nlohmann::json j = nlohmann::json::parse(f.plain, nullptr, false);
                j["path"] = f.path;
                out.push_back(j);
            }
        }
        return out;
    }

    bool waitForSockets(int n, const std::string& deviceId = {})
    {
        return TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Gateway, deviceId) == n; },
                                TestEnv::kArrivalMs);
    }

    // Every label text of the confirm dialog on show; empty when none shows.
    static std::vector<std::string> dialogTexts()
    {
        std::vector<std::string> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<ConfirmDialog*>(w);
            if (!d || !d->isVisible())
                continue;
            for (QLabel* l : d->findChildren<QLabel*>())
                out.push_back(l->text().toStdString());
        }
        return out;
    }
    static ConfirmDialog* visibleDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible())
                return d;
        }
        return nullptr;
    }

    const std::vector<std::pair<std::string, std::string>> regions { { "m", "cn-east" },
                                                                     { "e2", "cn-east" },
                                                                     { "s1", "cn-south" },
                                                                     { "s2", "cn-south" },
                                                                     { "n", "cn-east" } };
    StandIn::DeviceWorld world { 1'900'000'000 };
    StandIn::CloudPhoneService service;
    std::shared_ptr<DeviceMgnModel> devices;
    std::shared_ptr<DeviceConnectionModel> connection;
    std::shared_ptr<GatewayWebSockModel> gateway;
    TestDelegate delegate;
    std::shared_ptr<CloudPhoneViewModel> vm;
};
