// A cloud-phone view model whose window is a real media view, against a
// stand-in device that streams its screen through webrtcbin: the picture comes
// up, a tap comes back as the device's mark in the decoded picture, leaving
// ends the gateway socket, and a device that stops sending is reported lost.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QamRtc/QamRtc.h>

#include "../view/ViewTestSupport.h"
#include "CloudPhoneFixture.h"
#include "GstMediaPeer.h"
#include "LogCapture.h"
#include "ModelType.h"

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

const QSize kPicture(720, 1280);
const char kClientErrors[] = "/api/v2/client-errors";

bool isMark(const QColor& c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

// The window's media part as the cloud-phone window wires it: the view model's
// media calls go to the view, the view's offer and its own signalling go back
// to the view model. Every call is still recorded.
class ViewDelegate : public TestDelegate {
public:
    explicit ViewDelegate(QamRtc::RtcView* view)
        : m_view(view)
    {
        localOffer.clear(); // the view answers, not the recorder
        view->setMessageSender([this](std::string text) {
            if (auto self = vm.lock())
                self->sendToGateway(std::move(text));
        });
    }

    // When each connect attempt asked the view for its offer.
    std::vector<Clock::time_point> offerTimes;

    void createLocalOffer(std::string deviceId) override
    {
        offerTimes.push_back(Clock::now());
        TestDelegate::createLocalOffer(deviceId);
        m_view->setDeviceId(deviceId);
        std::weak_ptr<CloudPhoneViewModel> weak = vm;
        m_view->createLocalOffer([weak, deviceId](std::string sdp) {
            if (auto self = weak.lock())
                self->onLocalOfferAccived(deviceId, std::move(sdp));
        });
    }
    void setRemoteOffer(std::string sdp) override
    {
        TestDelegate::setRemoteOffer(sdp);
        m_view->setRemoteOffer(sdp);
    }
    void setRemoteAnswer(std::string sdp) override
    {
        TestDelegate::setRemoteAnswer(sdp);
        m_view->setRemoteAnswer(sdp);
    }
    void cancelLocalOffer() override
    {
        TestDelegate::cancelLocalOffer();
        m_view->cancelLocalOffer();
    }
    void setDeviceId(std::string deviceId) override
    {
        TestDelegate::setDeviceId(deviceId);
        m_view->setDeviceId(deviceId);
    }

private:
    QamRtc::RtcView* m_view;
};

}

class CloudPhoneEndToEnd : public CloudPhoneFixture {
protected:
    void SetUp() override
    {
        // The view reports through the registry's media model, which the view
        // model listens to.
        QamRtc::setModelProvider([] { return ZorApplication::instance()->getModel(RtcModelType); });
        CloudPhoneFixture::SetUp();
        if (HasFatalFailure())
            return;
        StandIn::GstMediaPeer::Options o;
        o.size = kPicture;
        o.timeoutMs = TestEnv::kArrivalMs;
        peer = std::make_unique<StandIn::GstMediaPeer>(o);
        streaming = std::make_unique<StandIn::CloudPhoneService>(peer.get());
        installService(*streaming);

        view.reset(QamRtc::createRtcWindow());
        view->resize(kPicture / 2);
        view->show();
        viewDelegate = std::make_unique<ViewDelegate>(view.get());
    }

    void TearDown() override
    {
        closeViewModel();
        view.reset();
        CloudPhoneFixture::TearDown();
        QamRtc::setModelProvider(nullptr);
    }

    // A busy machine may take its time over the quick connect.
    void openMaster() { open({ { "id", "m" } }, TestEnv::kArrivalMs, viewDelegate.get()); }

    // The colour the view shows at a point of the device's picture.
    QColor shownAt(QPoint devicePoint) const
    {
        const QPoint p = windowPoint(devicePoint);
        return view->grab().toImage().pixelColor(p);
    }
    QPoint windowPoint(QPoint devicePoint) const
    {
        const QRect r = view->videoRect();
        const QSize v = view->videoSize();
        return QPoint(r.left() + devicePoint.x() * r.width() / v.width(),
                      r.top() + devicePoint.y() * r.height() / v.height());
    }

    std::vector<json> clientErrors() const
    {
        std::vector<json> out;
        for (const auto& r : server.requestsTo(kClientErrors))
            out.push_back(r.json());
        return out;
    }
    long reportsOf(int code) const
    {
        const std::vector<json> errors = clientErrors();
        return std::count_if(errors.begin(), errors.end(), [code](const json& e) { return e.value("code", 0) == code; });
    }
    bool reported(int code) const { return reportsOf(code) > 0; }

    // The last delay the view model passed to its window; unknown before one.
    int shownDelay() const
    {
        const auto delays = viewDelegate->argsOf("setDelay");
        return delays.empty() ? QamRtc::kUnknownLatency : std::stoi(delays.back());
    }

    // Quick connect answered by the device, up to its first picture.
    void connectMaster()
    {
        openMaster();
        ASSERT_TRUE(TestEnv::waitFor([&] { return view->videoSize().isValid(); }, TestEnv::kArrivalMs));
        ASSERT_TRUE(waitForSockets(1, "m"));
    }

    // The device side as a restarted server brings it: a fresh media peer.
    void restartDeviceSide()
    {
        StandIn::GstMediaPeer::Options o;
        o.size = kPicture;
        o.timeoutMs = TestEnv::kArrivalMs;
        auto fresh = std::make_unique<StandIn::GstMediaPeer>(o);
        auto service = std::make_unique<StandIn::CloudPhoneService>(fresh.get());
        installService(*service);
        old.push_back(std::move(streaming));
        oldPeers.push_back(std::move(peer));
        peer = std::move(fresh);
        streaming = std::move(service);
    }

    std::vector<std::unique_ptr<StandIn::GstMediaPeer>> oldPeers;
    std::vector<std::unique_ptr<StandIn::CloudPhoneService>> old;
    std::unique_ptr<StandIn::GstMediaPeer> peer;
    std::unique_ptr<StandIn::CloudPhoneService> streaming;
    std::unique_ptr<QamRtc::RtcView> view;
    std::unique_ptr<ViewDelegate> viewDelegate;
};

// Both ways to the picture: the media server's quick connect, and the
// device's offer on the gateway socket once the media server refused.
class CloudPhoneEndToEndConnect : public CloudPhoneEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(CloudPhoneEndToEndConnect, FirstPictureTakesTheConnectedPath)
{
    const bool gatewayOffer = GetParam();
    if (gatewayOffer)
        streaming->failSdp(500, 50001, "no media server");
    openMaster();
    ASSERT_TRUE(waitForSockets(1, "m"));
    if (gatewayOffer) {
        ASSERT_EQ(streaming->sendOffer("m"), 1);
        ASSERT_TRUE(TestEnv::waitFor([&] { return !streaming->answersOf("m").empty(); }, TestEnv::kArrivalMs));
    }

    // The first decoded picture: reported connected, with where it runs.
    ASSERT_TRUE(TestEnv::waitFor([&] { return reported(1999); }, TestEnv::kArrivalMs));
    EXPECT_EQ(view->videoSize(), kPicture);
    EXPECT_TRUE(view->isStreamHealthy());
    for (const json& e : clientErrors()) {
        if (e["code"] == 1999) {
            EXPECT_EQ(e, (json { { "code", 1999 }, { "region", "cn-east" }, { "container_id", "ctr-m" },
                                 { "device_id", "m" } }));
        }
    }
    EXPECT_FALSE(reported(1001));
    EXPECT_FALSE(reported(1008));
    EXPECT_TRUE(connection->isDeviceInOperating("m"));
    const auto auth = authFrames();
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0]["data"].contains("ticket"), !gatewayOffer);

    // The device opens its input once it streams; the window follows.
    ASSERT_EQ(server.sendGateway("m", "input", { { "cmd", "1" } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return viewDelegate->count("setInputEnabled") > 0; }, TestEnv::kArrivalMs));
    EXPECT_EQ(viewDelegate->argsOf("setInputEnabled").back(), "1");

    // The media session's reports reach the window's status line.
    ASSERT_TRUE(TestEnv::waitFor([&] { return viewDelegate->count("setPacketLoss") >= 2; }, TestEnv::kArrivalMs));
    EXPECT_EQ(viewDelegate->count("setDelay"), viewDelegate->count("setPacketLoss"));
    // The window only receives: the device's answers to its extended
    // reports time the round trip, short over the loopback.
    ASSERT_TRUE(TestEnv::waitFor([&] { return shownDelay() >= 0; }, TestEnv::kArrivalMs)) << "no delay measured";
    EXPECT_LT(shownDelay(), 200);
    const double loss = std::stod(viewDelegate->argsOf("setPacketLoss").back());
    // Per cent: the loopback loses a few packets when a busy machine starves
    // the receiver, never most of them.
    EXPECT_GE(loss, 0.0);
    EXPECT_LT(loss, 20.0);
    EXPECT_EQ(viewDelegate->count("closeWindow"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloudPhoneEndToEndConnect, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "GatewayOffer" : "QuickConnect";
                         });

TEST_F(CloudPhoneEndToEnd, TapThroughTheViewModelMovesTheMarkInTheDecodedPicture)
{
    ASSERT_NO_FATAL_FAILURE(connectMaster());
    // Two taps, so that the second shows the mark moving away from the first.
    const QPoint taps[] = { QPoint(120, 1000), QPoint(600, 200) };
    for (const QPoint& devicePoint : taps) {
        SCOPED_TRACE(devicePoint.x());
        ASSERT_FALSE(isMark(shownAt(devicePoint)));
        const QPoint w = windowPoint(devicePoint);
        vm->mouseLeftDown(w.x(), w.y(), view->videoRect(), view->videoSize(), false);
        vm->mouseLeftUp(w.x(), w.y(), view->videoRect(), view->videoSize(), false);
        EXPECT_TRUE(TestEnv::waitFor([&] { return isMark(shownAt(devicePoint)); }, TestEnv::kArrivalMs));
        // The device put it where the tap landed, in its own pixels.
        const QPoint mark = peer->screen("m")->mark();
        EXPECT_LE((mark - devicePoint).manhattanLength(), 4) << mark.x() << "," << mark.y();
    }
    EXPECT_FALSE(isMark(shownAt(taps[0])));
}

// The device's reports come back 400 ms late: the window shows the delay
// measured and the user is told the network is poor.
TEST_F(CloudPhoneEndToEnd, ASlowWayBackShowsAsTheDelayAndTheBadNetworkTip)
{
    peer->setRtcpDelay("m", 400);
    connectMaster();
    ASSERT_TRUE(TestEnv::waitFor([&] { return shownDelay() >= 350; }, TestEnv::kArrivalMs)) << "delay " << shownDelay();
    const std::string tip = vmText("The current network condition is not good, and there may be lag in the cloud phone "
                                   "screen. This kind of situation does not affect the operation of applications "
                                   "inside the cloud phone. If you want smooth screen display, please try changing "
                                   "the network");
    EXPECT_TRUE(TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(QString::fromStdString(tip)); },
                                 TestEnv::kArrivalMs));
}

TEST_F(CloudPhoneEndToEnd, ClosingTheViewModelEndsTheGatewaySocket)
{
    ASSERT_NO_FATAL_FAILURE(connectMaster());
    ASSERT_EQ(server.openSockets(StandIn::SocketKind::Gateway, "m"), 1);
    closeViewModel();
    EXPECT_TRUE(waitForSockets(0, ""));
    EXPECT_FALSE(connection->isDeviceInOperating("m"));
    EXPECT_EQ(gateway->wsClient("m", true), nullptr);
}

// The device stops sending (its server went away, or the media path broke):
// the loss is reported, and the view model connects again by itself the way
// it opened, with a fresh quick connect and gateway sockets, until a new
// picture arrives.
TEST_F(CloudPhoneEndToEnd, StoppedSenderIsReportedAndThePictureComesBack)
{
    ASSERT_NO_FATAL_FAILURE(connectMaster());
    ASSERT_TRUE(TestEnv::waitFor([&] { return reported(1999); }, TestEnv::kArrivalMs));
    const size_t offers = viewDelegate->argsOf("createLocalOffer").size();
    peer->stop("m");
    ASSERT_TRUE(TestEnv::waitFor([&] { return reported(1001); }, TestEnv::kArrivalMs));
    EXPECT_FALSE(reported(1008)) << "it had connected: lost, not failed";
    // The device side as a restarted server brings it: a media peer of its own.
    restartDeviceSide();

    ASSERT_TRUE(TestEnv::waitFor([&] { return reportsOf(1999) == 2; }, TestEnv::kArrivalMs))
        << "no new picture after the loss";
    EXPECT_TRUE(view->isStreamHealthy());
    EXPECT_EQ(viewDelegate->argsOf("createLocalOffer").size(), offers + 1) << "one attempt, not a storm";
    // The gateway socket was made anew with the new ticket; the old one is gone.
    const auto auth = authFrames();
    ASSERT_EQ(auth.size(), 2u);
    EXPECT_TRUE(auth[1]["data"].contains("ticket"));
    EXPECT_TRUE(waitForSockets(1, "m"));
    EXPECT_EQ(vm->linkState(), CloudPhoneViewModel::LinkUp);
    EXPECT_EQ(viewDelegate->count("closeWindow"), 0);
}

// A reconnect whose region lookup or device details fail says so in the
// words of a failed open: the server's message in an error dialog that
// closes the window, and no further attempt.
TEST_F(CloudPhoneEndToEnd, AReconnectThatFailsSaysSoAsAFailedOpenDoes)
{
    struct Row {
        const char* what;
        void (StandIn::CloudPhoneService::*fail)(int, int, const std::string&, const std::string&);
        std::string message;
    };
    const std::vector<Row> rows {
        { "region lookup", &StandIn::CloudPhoneService::failRegions, "区域服务不可用" },
        { "device details", &StandIn::CloudPhoneService::failDetails, "设备不存在" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        closeViewModel();
        streaming->succeed();
        viewDelegate->calls.clear();
        // The view is the rows' own and still has the last row's picture:
        // this row's connection is told by its own connected report.
        const long connectedBefore = reportsOf(1999);
        ASSERT_NO_FATAL_FAILURE(connectMaster());
        ASSERT_TRUE(TestEnv::waitFor([&] { return viewDelegate->count("setRoot") == 1; }, TestEnv::kArrivalMs));
        ASSERT_TRUE(TestEnv::waitFor([&] { return reportsOf(1999) > connectedBefore; }, TestEnv::kArrivalMs));
        vm->setMediaRetryTimes(10, 2000);
        ((*streaming).*row.fail)(500, 50010, "failed", row.message);
        peer->stop("m");
        ASSERT_TRUE(TestEnv::waitFor([&] { return visibleDialog() != nullptr; }, TestEnv::kArrivalMs));
        EXPECT_EQ(dialogTexts(), (std::vector<std::string> { vmText("Error"), row.message }));
        const size_t offers = viewDelegate->argsOf("createLocalOffer").size();
        EXPECT_EQ(offers, 2u);
        visibleDialog()->accept();
        EXPECT_EQ(viewDelegate->count("closeWindow"), 1);
        // No attempt follows the dialog.
        TestEnv::drain();
        EXPECT_EQ(viewDelegate->argsOf("createLocalOffer").size(), offers);
        ViewTest::clearDialogsAndToasts();
    }
}

// A device that gives the picture and drops it again is tried at the
// growing waits: a picture that comes back starts them afresh only once it
// has held for a while, and then the next loss is tried at once again.
TEST_F(CloudPhoneEndToEnd, APictureThatKeepsDroppingIsTriedAtGrowingWaits)
{
    LogCapture log;
    // When the view told of each loss: connected before the view model, so
    // noted before its wait starts.
    auto* rtc = dynamic_cast<QamRtc::RtcModel*>(ZorApplication::instance()->getModel(RtcModelType).get());
    ASSERT_TRUE(rtc);
    std::vector<Clock::time_point> losses;
    const QMetaObject::Connection noted = QObject::connect(rtc, &QamRtc::RtcModel::sigRtcDisconnected, [&](std::string id) {
        if (id == "m")
            losses.push_back(Clock::now());
    });
    ASSERT_NO_FATAL_FAILURE(connectMaster());
    ASSERT_TRUE(TestEnv::waitFor([&] { return reported(1999); }, TestEnv::kArrivalMs));
    constexpr int kFirstRetryMs = 300;
    vm->setMediaRetryTimes(kFirstRetryMs, TestEnv::kArrivalMs);
    // Longer than the test: the pictures between the losses never hold.
    vm->setMediaSteadyTime(10 * 60 * 1000);

    // The device drops the picture; the attempt comes no sooner than least
    // after the view told of it, and brings the picture back.
    auto dropAndComeBack = [&](int drop, int least) {
        SCOPED_TRACE(drop);
        const size_t offers = viewDelegate->offerTimes.size();
        const long pictures = reportsOf(1999);
        peer->stop("m");
        ASSERT_TRUE(TestEnv::waitFor([&] { return losses.size() == static_cast<size_t>(drop); }, TestEnv::kArrivalMs));
        ASSERT_TRUE(TestEnv::waitFor([&] { return viewDelegate->offerTimes.size() > offers; }, TestEnv::kArrivalMs))
            << "no attempt after the loss";
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(viewDelegate->offerTimes[offers] -
                                                                                  losses.back());
        // Qt's usual (coarse) timers may fire up to 5% early.
        EXPECT_GE(waited.count(), least * 19 / 20);
        ASSERT_TRUE(TestEnv::waitFor([&] { return reportsOf(1999) > pictures; }, TestEnv::kArrivalMs))
            << "no picture after attempt " << drop;
        EXPECT_EQ(viewDelegate->offerTimes.size(), offers + 1) << "one attempt per loss";
    };
    // No wait, then the first wait, then twice it.
    ASSERT_NO_FATAL_FAILURE(dropAndComeBack(1, 0));
    ASSERT_NO_FATAL_FAILURE(dropAndComeBack(2, kFirstRetryMs));
    ASSERT_NO_FATAL_FAILURE(dropAndComeBack(3, 2 * kFirstRetryMs));
    EXPECT_FALSE(log.contains("reconnect waits start afresh"));

    // Now the picture holds: the waits start afresh. Were they still
    // counting, the next attempt would wait far longer than the test waits.
    vm->setMediaRetryTimes(10 * 60 * 1000, TestEnv::kArrivalMs);
    vm->setMediaSteadyTime(200);
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("reconnect waits start afresh"); }, TestEnv::kArrivalMs));
    ASSERT_NO_FATAL_FAILURE(dropAndComeBack(4, 0));
    EXPECT_TRUE(TestEnv::waitFor([&] { return vm->linkState() == CloudPhoneViewModel::LinkUp; },
                                 TestEnv::kArrivalMs));
    EXPECT_EQ(viewDelegate->count("closeWindow"), 0);
    QObject::disconnect(noted);
}

// Attempts that bring no picture are given up after a few, one at a time
// with growing waits; the window then says the connection is lost.
TEST_F(CloudPhoneEndToEnd, AttemptsWithoutAPictureEndInTheLostNotice)
{
    ASSERT_NO_FATAL_FAILURE(connectMaster());
    // Each attempt has time to reach its gateway connect on a slow machine
    // before the attempt is given up.
    vm->setMediaRetryTimes(20, 2000);
    // Neither the media server nor the device's own offer brings a picture.
    streaming->failSdp(500, 50001, "no media server");
    peer->stop("m");
    ASSERT_TRUE(TestEnv::waitFor([&] { return vm->linkState() == CloudPhoneViewModel::LinkLost; },
                                 TestEnv::kArrivalMs * 2));
    EXPECT_EQ(viewDelegate->argsOf("setLinkState").back(), std::to_string(CloudPhoneViewModel::LinkLost));
    // The open, then one gateway connect per attempt, the last one included.
    EXPECT_TRUE(TestEnv::waitFor(
        [&] { return authFrames().size() == 1u + CloudPhoneViewModel::kMediaAttempts; }, TestEnv::kArrivalMs));
    EXPECT_EQ(viewDelegate->argsOf("createLocalOffer").size(), 1u + CloudPhoneViewModel::kMediaAttempts);
    EXPECT_EQ(viewDelegate->count("closeWindow"), 0);
}
