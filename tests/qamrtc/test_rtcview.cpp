// The media view against stand-in devices on loopback: real webrtcbin at both
// ends, H.264 (or VP8) encoded live by the device and decoded by the view.
#include <memory>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <QamRtc/QamRtc.h>

#include "GstMediaPeer.h"
#include "TestEnv.h"

using StandIn::GstMediaPeer;

namespace {

const QSize kPicture(360, 640);

struct Events {
    std::vector<std::string> connected;
    std::vector<std::string> disconnected;
    std::vector<std::string> failed;
    std::vector<std::pair<int, QamRtc::RTCNetworkReport>> reports;
};

class RtcViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = QamRtc::createRtcModel();
        QamRtc::setModelProvider([m = model] { return std::static_pointer_cast<Model>(m); });
        QObject::connect(model.get(), &QamRtc::RtcModel::sigRtcConnected, [this](std::string id) { events.connected.push_back(id); });
        QObject::connect(model.get(), &QamRtc::RtcModel::sigRtcDisconnected, [this](std::string id) { events.disconnected.push_back(id); });
        QObject::connect(model.get(), &QamRtc::RtcModel::sigRtcConnectFailed, [this](std::string id) { events.failed.push_back(id); });
        QObject::connect(model.get(), &QamRtc::RtcModel::sigNetworkReporter,
                         [this](std::string, int count, QamRtc::RTCNetworkReport r) { events.reports.emplace_back(count, r); });
        view.reset(QamRtc::createRtcWindow());
        view->resize(400, 400);
        view->setDeviceId("dev-1");
        view->setMessageSender([this](std::string text) { sent.push_back(text); });
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        QamRtc::setModelProvider(nullptr);
    }

    GstMediaPeer::Options options(const std::string& codec = "H264")
    {
        GstMediaPeer::Options o;
        o.size = kPicture;
        o.codec = codec;
        return o;
    }

    // Quick connect: the view's offer answered by the device.
    bool connectByLocalOffer(GstMediaPeer& peer)
    {
        std::string offer;
        view->createLocalOffer([&offer](std::string sdp) { offer = sdp; });
        if (!TestEnv::waitFor([&] { return !offer.empty(); }, TestEnv::kArrivalMs))
            return false;
        const std::string answer = peer.answerOffer("dev-1", offer);
        if (answer.empty())
            return false;
        view->setRemoteAnswer(answer);
        return TestEnv::waitFor([&] { return !events.connected.empty(); }, TestEnv::kArrivalMs);
    }

    // Gateway path: the device offers, the view answers through its sender.
    bool connectByRemoteOffer(GstMediaPeer& peer, const std::string& offerText)
    {
        view->setRemoteOffer(offerText);
        if (!TestEnv::waitFor([&] { return !sent.empty(); }, TestEnv::kArrivalMs))
            return false;
        peer.takeAnswer("dev-1", sent.back());
        return TestEnv::waitFor([&] { return !events.connected.empty(); }, TestEnv::kArrivalMs);
    }

    // The colour the view shows at a point of the device's picture.
    QColor shownAt(QPoint devicePoint)
    {
        const QRect r = view->videoRect();
        const QSize v = view->videoSize();
        const QPoint p(r.left() + devicePoint.x() * r.width() / v.width(), r.top() + devicePoint.y() * r.height() / v.height());
        return view->grab().toImage().pixelColor(p);
    }

    std::shared_ptr<QamRtc::RtcModel> model;
    std::unique_ptr<QamRtc::RtcView> view;
    Events events;
    std::vector<std::string> sent;
};

bool isMark(const QColor& c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

}

TEST_F(RtcViewTest, QuickConnectShowsTheDevicePictureAndFollowsItsInput)
{
    GstMediaPeer peer(options());
    std::string offer;
    view->createLocalOffer([&offer](std::string sdp) { offer = sdp; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return !offer.empty(); }, TestEnv::kArrivalMs));
    // Complete before it is handed out: candidates inside, video and audio received.
    EXPECT_NE(offer.find("a=candidate"), std::string::npos);
    EXPECT_NE(offer.find("m=video"), std::string::npos);
    EXPECT_NE(offer.find("m=audio"), std::string::npos);
    EXPECT_NE(offer.find("a=recvonly"), std::string::npos);
    EXPECT_NE(offer.find("H264/90000"), std::string::npos);
    EXPECT_FALSE(view->isStreamHealthy());
    EXPECT_FALSE(view->videoSize().isValid());

    const std::string answer = peer.answerOffer("dev-1", offer);
    ASSERT_FALSE(answer.empty());
    view->setRemoteAnswer(answer);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !events.connected.empty(); }, TestEnv::kArrivalMs));
    EXPECT_EQ(events.connected, std::vector<std::string> { "dev-1" });
    EXPECT_EQ(view->videoSize(), kPicture);
    EXPECT_TRUE(view->isStreamHealthy());
    EXPECT_TRUE(sent.empty()) << "the quick connect sends nothing on the gateway";

    // A touch on the device moves its mark, and the view shows it there.
    const QPoint touch(60, 500);
    EXPECT_FALSE(isMark(shownAt(touch)));
    peer.takeInput("dev-1", R"({"op":"input","data":{"cmd":"1 60 500 0"}})");
    EXPECT_TRUE(TestEnv::waitFor([&] { return isMark(shownAt(touch)); }, TestEnv::kArrivalMs));
    EXPECT_TRUE(events.failed.empty());
    EXPECT_TRUE(events.disconnected.empty());
}

TEST_F(RtcViewTest, GatewayOfferIsAnsweredThroughTheMessageSender)
{
    // The offer arrives as SDP or inside the gateway's offer frame.
    struct Case {
        const char* name;
        bool framed;
        std::string codec;
        std::string decoder;
    };
    const Case cases[] = {
        { "plain SDP, H.264", false, "H264", "avdec_h264" },
        { "offer frame, VP8", true, "VP8", "vp8dec" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GstMediaPeer peer(options(c.codec));
        const std::string offer = peer.makeOffer("dev-1");
        ASSERT_FALSE(offer.empty());
        QJsonObject data { { "sdp", QString::fromStdString(offer) } };
        const std::string text = c.framed
            ? QJsonDocument(QJsonObject { { "op", "offer" }, { "data", data } }).toJson(QJsonDocument::Compact).toStdString()
            : offer;
        ASSERT_TRUE(connectByRemoteOffer(peer, text));
        // One answer, in the module's own form.
        ASSERT_EQ(sent.size(), 1u);
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(sent[0])).object();
        EXPECT_EQ(answer.value("op").toString(), "answer");
        EXPECT_EQ(answer.value("data").toObject().value("type").toString(), "answer");
        EXPECT_TRUE(answer.value("data").toObject().value("sdp").toString().contains("a=candidate"));
        EXPECT_EQ(view->videoSize(), kPicture);

        // The reports name the decoder that was picked.
        ASSERT_TRUE(TestEnv::waitFor([&] { return !events.reports.empty(); }, TestEnv::kArrivalMs));
        EXPECT_EQ(events.reports.back().second.navtive_decoder, c.decoder);
        TearDown();
        events = {};
        sent.clear();
    }
}

TEST_F(RtcViewTest, NetworkReportCarriesPlausibleFigures)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    ASSERT_TRUE(TestEnv::waitFor([&] { return events.reports.size() >= 2; }, TestEnv::kArrivalMs));
    const auto& [count, r] = events.reports.back();
    EXPECT_EQ(count, int(events.reports.size())) << "numbered from 1";
    EXPECT_EQ(events.reports.front().first, 1);
    // A 30 fps picture, received, decoded and shown.
    EXPECT_GE(r.fps_received, 10);
    EXPECT_LE(r.fps_received, 60);
    EXPECT_GE(r.fps_decoded, 10);
    EXPECT_LE(r.fps_decoded, 60);
    EXPECT_GE(r.fps_output, 1);
    EXPECT_LE(r.fps_output, 60);
    EXPECT_GT(r.receivedBytes, 1000);
    EXPECT_GT(r.receivedPackets, 10);
    EXPECT_GT(r.bitRate, 10);
    EXPECT_GE(r.lostRate, 0.0);
    EXPECT_LT(r.lostRate, 0.2);
    // A receive-only peer gets no round-trip time from RTCP (only a sender
    // does); unknown is 0.
    EXPECT_GE(r.latency, 0);
    EXPECT_LT(r.latency, 500);
    EXPECT_GT(r.create_time, 1600000000000LL);
    EXPECT_EQ(r.navtive_type, "Windows PC");
    // Totals grow from one report to the next.
    EXPECT_GE(r.receivedBytes, events.reports.front().second.receivedBytes);
}

TEST_F(RtcViewTest, StoppedSenderEndsTheSession)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    ASSERT_TRUE(view->isStreamHealthy());
    peer.stop("dev-1");
    EXPECT_FALSE(peer.streaming("dev-1"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !events.disconnected.empty(); }, TestEnv::kArrivalMs));
    EXPECT_EQ(events.disconnected, std::vector<std::string> { "dev-1" });
    EXPECT_TRUE(events.failed.empty());
    EXPECT_TRUE(TestEnv::waitFor([&] { return !view->isStreamHealthy(); }, TestEnv::kArrivalMs));
}

TEST_F(RtcViewTest, RotationTurnsThePictureInTheView)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    // The view is 400x400, the picture 360x640.
    struct Case {
        int set;
        int expect;
        QRect rect;
    };
    const Case cases[] = {
        { 0, 0, QRect(87, 0, 225, 400) },
        { 90, 90, QRect(0, 87, 400, 225) },
        { 180, 180, QRect(87, 0, 225, 400) },
        { 270, 270, QRect(0, 87, 400, 225) },
        { 45, 270, QRect(0, 87, 400, 225) }, // not a quarter turn: ignored
        { -90, 270, QRect(0, 87, 400, 225) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        view->setRotation(c.set);
        EXPECT_EQ(view->rotation(), c.expect);
        EXPECT_EQ(view->videoSize(), kPicture) << "the size is the picture's, before rotation";
        EXPECT_EQ(view->videoRect(), c.rect);
    }
    // The picture follows the view's size.
    view->setRotation(0);
    view->resize(800, 400);
    EXPECT_EQ(view->videoRect(), QRect(287, 0, 225, 400));
}

TEST_F(RtcViewTest, WhatIsNotSdpIsDroppedAndACancelledOfferNeverArrives)
{
    // Nothing to answer, nothing sent, nothing reported.
    view->setRemoteAnswer("v=0 but no offer was made");
    view->setRemoteOffer("not sdp");
    view->setRemoteOffer(R"({"op":"offer","data":{"sdp":"hello"}})");
    EXPECT_FALSE(TestEnv::waitFor([&] { return !sent.empty(); }, 300));

    // A newer offer replaces an older one that is still on its way.
    int firstCalls = 0;
    std::string second;
    view->createLocalOffer([&firstCalls](std::string) { ++firstCalls; });
    view->createLocalOffer([&second](std::string sdp) { second = sdp; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return !second.empty(); }, TestEnv::kArrivalMs));
    EXPECT_EQ(firstCalls, 0);

    bool called = false;
    view->createLocalOffer([&called](std::string) { called = true; });
    view->cancelLocalOffer();
    // Past the module's own gathering deadline.
    EXPECT_FALSE(TestEnv::waitFor([&] { return called; }, 3500));
    EXPECT_TRUE(events.connected.empty());
    EXPECT_TRUE(events.failed.empty());
    EXPECT_FALSE(view->isStreamHealthy());
}

TEST_F(RtcViewTest, AnswerThatCannotBeTrustedFailsTheConnection)
{
    struct Case {
        const char* name;
        bool everySection; // change the fingerprint in every media section, or in the first only
    };
    const Case cases[] = {
        { "sections disagree: the answer is refused", false },
        { "the certificate is not the one the answer names", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GstMediaPeer peer(options());
        std::string offer;
        view->createLocalOffer([&offer](std::string sdp) { offer = sdp; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return !offer.empty(); }, TestEnv::kArrivalMs));
        std::string answer = peer.answerOffer("dev-1", offer);
        const std::string tag = "a=fingerprint:sha-256 ";
        const auto first = answer.find(tag);
        ASSERT_NE(first, std::string::npos);
        const std::string digest = answer.substr(first + tag.size(), 2);
        const std::string other = digest == "00" ? "11" : "00";
        for (auto at = first; at != std::string::npos; at = c.everySection ? answer.find(tag, at + 1) : std::string::npos)
            answer.replace(at + tag.size(), 2, other);
        view->setRemoteAnswer(answer);
        ASSERT_TRUE(TestEnv::waitFor([&] { return !events.failed.empty(); }, TestEnv::kArrivalMs));
        EXPECT_EQ(events.failed, std::vector<std::string> { "dev-1" });
        EXPECT_TRUE(events.connected.empty()) << "no picture of an untrusted peer is shown";
        EXPECT_TRUE(events.disconnected.empty()) << "a session that never ran is reported once, as failed";
        EXPECT_FALSE(view->videoSize().isValid());
        TearDown();
        events = {};
    }
}

TEST_F(RtcViewTest, CameraAndMicrophoneNeedADevice)
{
    // This machine (CI, containers) has neither; the call says so.
    if (QamRtc::RtcView* v = view.get(); v) {
        const bool camera = v->enableCamera(true);
        const bool microphone = v->enableMicrophone(true);
        if (camera || microphone)
            GTEST_SKIP() << "this machine has a capture device";
        EXPECT_FALSE(camera);
        EXPECT_FALSE(microphone);
        EXPECT_TRUE(v->enableCamera(false));
        EXPECT_TRUE(v->enableMicrophone(false));
    }
}
