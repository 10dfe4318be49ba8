// The media view against stand-in devices on loopback: real webrtcbin at both
// ends, H.264 (or VP8) encoded live by the device and decoded by the view.
#include <memory>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QPaintEvent>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <QamRtc/QamRtc.h>

#include "GstMediaPeer.h"
#include "Signalling.h"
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

    // The colour the view shows at a point of the device's picture, by the
    // view's turn as well as its size.
    QColor shownTurnedAt(QPoint devicePoint)
    {
        const QRect r = view->videoRect();
        const QSize v = view->videoSize();
        const int turn = view->rotation();
        const double scale = double(r.width()) / (turn == 90 || turn == 270 ? v.height() : v.width());
        const double dx = (devicePoint.x() + 0.5 - v.width() / 2.0) * scale;
        const double dy = (devicePoint.y() + 0.5 - v.height() / 2.0) * scale;
        // Turned clockwise, as the screen turns.
        const double x = turn == 0 ? dx : turn == 90 ? -dy : turn == 180 ? -dx : dy;
        const double y = turn == 0 ? dy : turn == 90 ? dx : turn == 180 ? -dy : -dx;
        return view->grab().toImage().pixelColor(int(r.x() + r.width() / 2.0 + x), int(r.y() + r.height() / 2.0 + y));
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
    ASSERT_TRUE(TestEnv::waitFor([&] { return events.reports.size() >= 4; }, TestEnv::kArrivalMs));
    const auto& [count, r] = events.reports.back();
    EXPECT_EQ(count, int(events.reports.size())) << "numbered from 1";
    EXPECT_EQ(events.reports.front().first, 1);
    // A 30 fps picture, received, decoded and shown, as a rate per second: a
    // count since the start would be past 100 by the fourth report. A busy
    // machine can hand an interval some frames of the one before, so the
    // ceiling leaves room above the picture's own rate.
    EXPECT_GE(r.fps_received, 10);
    EXPECT_LE(r.fps_received, 90);
    EXPECT_GE(r.fps_decoded, 10);
    EXPECT_LE(r.fps_decoded, 90);
    EXPECT_GE(r.fps_output, 1);
    EXPECT_LE(r.fps_output, 90);
    EXPECT_GT(r.receivedBytes, 1000);
    EXPECT_GT(r.receivedPackets, 10);
    // kbit/s: the bytes of the last interval, not of the session.
    EXPECT_GT(r.bitRate, 10);
    EXPECT_LT(r.bitRate, r.receivedBytes * 8 / 1000);
    // Per cent of the interval's packets: a stream over the loopback loses
    // a few when a busy machine starves the receiver, never most of them.
    EXPECT_GE(r.lostRate, 0.0);
    EXPECT_LT(r.lostRate, 20.0);
    EXPECT_GT(r.create_time, 1600000000000LL);
    EXPECT_EQ(r.navtive_type, "Windows PC");
    // Totals grow from one report to the next.
    EXPECT_GE(r.receivedBytes, events.reports.front().second.receivedBytes);
}

// The view only receives: its reports ask the device for a round trip
// (extended reports), and the device's answers time the whole way there and
// back, its slower way back included.
TEST_F(RtcViewTest, AReceivingViewMeasuresTheRoundTripWithTheDevicesAnswers)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    auto latency = [&] { return events.reports.empty() ? QamRtc::kUnknownLatency : events.reports.back().second.latency; };
    ASSERT_TRUE(TestEnv::waitFor([&] { return latency() >= 0; }, TestEnv::kArrivalMs)) << "no delay measured";
    EXPECT_LT(latency(), 200) << "over the loopback";
    EXPECT_GT(peer.referenceTimesReceived("dev-1"), 0);

    peer.setRtcpDelay("dev-1", 400);
    EXPECT_TRUE(TestEnv::waitFor([&] { return latency() >= 350; }, TestEnv::kArrivalMs)) << "latency " << latency();
    EXPECT_LT(latency(), 2000);
    peer.setRtcpDelay("dev-1", 0);
    EXPECT_TRUE(TestEnv::waitFor([&] { return latency() >= 0 && latency() < 200; }, TestEnv::kArrivalMs))
        << "latency " << latency();
}

// A device that does not speak RFC 3611 is asked and never answers: the
// delay stays unknown, never 0.
TEST_F(RtcViewTest, ADeviceThatDoesNotAnswerLeavesTheDelayUnknown)
{
    GstMediaPeer::Options o = options();
    o.answersXr = false;
    GstMediaPeer peer(o);
    ASSERT_TRUE(connectByRemoteOffer(peer, peer.makeOffer("dev-1")));
    ASSERT_TRUE(TestEnv::waitFor([&] { return peer.referenceTimesReceived("dev-1") >= 3; }, TestEnv::kArrivalMs))
        << "the view does not ask";
    const size_t before = events.reports.size();
    ASSERT_TRUE(TestEnv::waitFor([&] { return events.reports.size() >= before + 2; }, TestEnv::kArrivalMs));
    for (const auto& [count, report] : events.reports)
        EXPECT_EQ(report.latency, QamRtc::kUnknownLatency) << "report " << count;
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

TEST_F(RtcViewTest, PacketLossIsCountedPerIntervalAndEndsWithTheLoss)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !events.reports.empty(); }, TestEnv::kArrivalMs));

    // Reports are taken from any interval since a change, not the last one:
    // on a busy machine an interval may bring no packets at all.
    auto packetsIn = [&](size_t i) {
        return events.reports[i].second.receivedPackets - events.reports[i - 1].second.receivedPackets;
    };
    auto seenSince = [&](size_t from) {
        std::string seen = std::to_string(events.reports.size() - from) + " reports (packets/lost:";
        for (size_t i = from; i < events.reports.size(); ++i)
            seen += " " + std::to_string(packetsIn(i)) + "/" + std::to_string(events.reports[i].second.packet_loss);
        return seen + ")";
    };

    // Every fifth packet lost on the way: a report counts it.
    peer.setLoss("dev-1", 5);
    const size_t clean = events.reports.size();
    size_t lossy = 0;
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            for (size_t i = clean; i < events.reports.size() && !lossy; ++i)
                lossy = events.reports[i].second.packet_loss > 0 ? i : 0;
            return lossy > 0;
        },
        TestEnv::kArrivalMs))
        << seenSince(clean);
    // A rate in per cent of that interval's packets, as the window shows it.
    const QamRtc::RTCNetworkReport lost = events.reports[lossy].second;
    EXPECT_GT(lost.lostRate, 0.0);
    EXPECT_LE(lost.lostRate, 100.0);
    EXPECT_DOUBLE_EQ(lost.lostRate, 100.0 * double(lost.packet_loss) / double(packetsIn(lossy) + lost.packet_loss))
        << seenSince(lossy);

    // The path heals: an interval that brought packets counts no loss,
    // whatever was lost before. The first report after the change may still
    // count some; a machine that is busy enough may drop a packet now and
    // then in later ones.
    peer.setLoss("dev-1", 0);
    const size_t healed = events.reports.size();
    size_t whole = 0;
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            for (size_t i = healed + 1; i < events.reports.size() && !whole; ++i)
                whole = events.reports[i].second.packet_loss == 0 && packetsIn(i) > 0 ? i : 0;
            return whole > 0;
        },
        TestEnv::kArrivalMs))
        << seenSince(healed);
    EXPECT_EQ(events.reports[whole].second.lostRate, 0.0);
}

TEST_F(RtcViewTest, AnOfferOfTheRunningSessionRenegotiatesIt)
{
    // The device offers again on the session that runs (same session, next
    // version), or offers a new session.
    struct Case {
        const char* name;
        bool sameSession;
        size_t connections;
    };
    const Case cases[] = {
        { "same session: changed in place", true, 1u },
        { "new session: replaces the old", false, 2u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GstMediaPeer peer(options());
        ASSERT_TRUE(connectByLocalOffer(peer));
        ASSERT_TRUE(sent.empty());
        const std::string offer = c.sameSession ? peer.reoffer("dev-1") : peer.makeOffer("dev-1");
        ASSERT_FALSE(offer.empty());
        view->setRemoteOffer(QamRtc::detail::signallingText("offer", offer));
        ASSERT_TRUE(TestEnv::waitFor([&] { return !sent.empty(); }, TestEnv::kArrivalMs));
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(sent.back())).object();
        EXPECT_EQ(answer.value("op").toString(), "answer");
        peer.takeAnswer("dev-1", sent.back());
        ASSERT_TRUE(TestEnv::waitFor([&] { return events.connected.size() == c.connections; }, TestEnv::kArrivalMs));
        // The picture goes on: a touch still shows on it.
        const QPoint touch(300, 100);
        peer.takeInput("dev-1", R"({"op":"input","data":{"cmd":"1 300 100 0"}})");
        EXPECT_TRUE(TestEnv::waitFor([&] { return isMark(shownAt(touch)); }, TestEnv::kArrivalMs));
        EXPECT_TRUE(events.failed.empty());
        EXPECT_TRUE(events.disconnected.empty());
        EXPECT_EQ(events.connected.size(), c.connections);
        TearDown();
        events = {};
        sent.clear();
    }
}

// A camera and a microphone made of test sources stand in for the user's.
class RtcViewCaptureTest : public RtcViewTest {
protected:
    void SetUp() override
    {
        GstMediaPeer::installTestCaptureDevices();
        RtcViewTest::SetUp();
        QObject::connect(view.get(), &QamRtc::RtcView::sourceFailed, [this](bool camera) { failures.push_back(camera); });
    }

    // The device answers the view's last offer, as the gateway relays it.
    void answerLastOffer(GstMediaPeer& peer)
    {
        ASSERT_FALSE(sent.empty());
        const QJsonObject offer = QJsonDocument::fromJson(QByteArray::fromStdString(sent.back())).object();
        ASSERT_EQ(offer.value("op").toString(), "offer");
        const std::string answer = peer.takeOffer("dev-1", sent.back());
        ASSERT_FALSE(answer.empty());
        view->setRemoteAnswer(QamRtc::detail::signallingText("answer", answer));
    }

    std::vector<bool> failures;
};

TEST_F(RtcViewCaptureTest, CameraAndMicrophoneReachTheDevice)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    struct Case {
        const char* kind;
        bool camera;
    };
    for (const Case& c : { Case { "video", true }, Case { "audio", false } }) {
        SCOPED_TRACE(c.kind);
        sent.clear();
        ASSERT_TRUE(c.camera ? view->enableCamera(true) : view->enableMicrophone(true));
        ASSERT_TRUE(TestEnv::waitFor([&] { return !sent.empty(); }, TestEnv::kArrivalMs));
        answerLastOffer(peer);
        EXPECT_TRUE(TestEnv::waitFor([&] { return peer.receivedPackets("dev-1", c.kind) > 10; }, TestEnv::kArrivalMs));
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(events.connected.size(), 1u) << "the session that runs carries them";
    EXPECT_TRUE(events.disconnected.empty());

    // While the view sends, the device's reports time the round trip; a
    // slower way back shows as a longer delay.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !events.reports.empty() && events.reports.back().second.latency >= 0; },
                                 TestEnv::kArrivalMs));
    EXPECT_LT(events.reports.back().second.latency, 200);
    peer.setRtcpDelay("dev-1", 400);
    EXPECT_TRUE(TestEnv::waitFor([&] { return events.reports.back().second.latency >= 350; }, TestEnv::kArrivalMs))
        << "latency " << events.reports.back().second.latency;
    peer.setRtcpDelay("dev-1", 0);

    // Turned off: the device hears the track is inactive.
    sent.clear();
    EXPECT_TRUE(view->enableCamera(false));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !sent.empty(); }, TestEnv::kArrivalMs));
    answerLastOffer(peer);
    EXPECT_TRUE(view->isStreamHealthy());
    EXPECT_TRUE(failures.empty());
}

TEST_F(RtcViewCaptureTest, ACameraThePeerDoesNotTakeIsReportedAndStopped)
{
    struct Case {
        const char* name;
        bool answered; // answered with an answer that does not fit, or not at all
    };
    const Case cases[] = {
        { "answer refused", true },
        { "no answer in time", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        view->setRenegotiationTimeout(c.answered ? TestEnv::kArrivalMs : 500);
        GstMediaPeer peer(options());
        ASSERT_TRUE(connectByLocalOffer(peer));
        ASSERT_TRUE(view->enableCamera(true));
        ASSERT_TRUE(TestEnv::waitFor([&] { return !sent.empty(); }, TestEnv::kArrivalMs));
        if (c.answered) {
            // An answer without the camera's track does not answer the offer.
            std::string answer = peer.takeOffer("dev-1", sent.back());
            const auto second = answer.find("m=", answer.find("m=") + 1);
            ASSERT_NE(second, std::string::npos);
            answer.erase(second);
            view->setRemoteAnswer(QamRtc::detail::signallingText("answer", answer));
        }
        ASSERT_TRUE(TestEnv::waitFor([&] { return !failures.empty(); }, TestEnv::kArrivalMs));
        EXPECT_EQ(failures, std::vector<bool> { true });
        EXPECT_TRUE(events.failed.empty()) << "the session itself goes on";
        EXPECT_TRUE(events.disconnected.empty());
        EXPECT_TRUE(view->isStreamHealthy());
        TearDown();
        events = {};
        sent.clear();
        failures.clear();
    }
}

TEST_F(RtcViewTest, TheMarkIsShownWhereTheDeviceHasItAtEverySizeAndTurn)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    const QPoint touch(60, 500);
    const QPoint elsewhere(300, 100);
    peer.takeInput("dev-1", R"({"op":"input","data":{"cmd":"1 60 500 0"}})");
    // The frames follow the view's size (smaller, odd, larger than the
    // picture) and are turned while painted.
    struct Case {
        QSize view;
        int rotation;
    };
    const Case cases[] = {
        { QSize(400, 400), 0 }, { QSize(181, 301), 0 }, { QSize(900, 1400), 0 },
        { QSize(400, 400), 90 }, { QSize(300, 500), 180 }, { QSize(641, 361), 270 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.width() << "x" << c.view.height() << " turned " << c.rotation);
        view->resize(c.view);
        view->setRotation(c.rotation);
        EXPECT_EQ(view->videoSize(), kPicture);
        EXPECT_TRUE(TestEnv::waitFor([&] { return isMark(shownTurnedAt(touch)); }, TestEnv::kArrivalMs));
        EXPECT_FALSE(isMark(shownTurnedAt(elsewhere)));
    }
}

TEST_F(RtcViewTest, ANewFrameRepaintsThePictureAndNotTheBarsBesideIt)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    // 400x400 shows the 360x640 picture at 87,0 225x400 with a bar each side.
    struct PaintLog : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                rects.push_back(static_cast<QPaintEvent*>(e)->rect());
            return false;
        }
    } log;
    ASSERT_TRUE(TestEnv::waitFor([&] { return view->videoRect() == QRect(87, 0, 225, 400); }, TestEnv::kArrivalMs));
    // The picture's first size asked for the whole view; that paint may still
    // be pending, so it is done here, before the frames' own paints are read.
    view->repaint();
    view->installEventFilter(&log);
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.rects.size() >= 5; }, TestEnv::kArrivalMs));
    view->removeEventFilter(&log);
    for (const QRect& r : log.rects)
        EXPECT_TRUE(view->videoRect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    // The bars are still black whenever the whole view is painted.
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 200), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(390, 200), QColor(Qt::black));
}

TEST_F(RtcViewTest, AMinimisedViewShowsTheNewPictureOnceRestored)
{
    GstMediaPeer peer(options());
    ASSERT_TRUE(connectByLocalOffer(peer));
    const QPoint touch(300, 100);
    view->showMinimized();
    peer.takeInput("dev-1", R"({"op":"input","data":{"cmd":"1 300 100 0"}})");
    // The stream goes on being decoded while nothing is shown.
    const size_t reported = events.reports.size();
    ASSERT_TRUE(TestEnv::waitFor([&] { return events.reports.size() > reported + 1; }, TestEnv::kArrivalMs));
    EXPECT_GT(events.reports.back().second.fps_decoded, 0);
    EXPECT_TRUE(view->isStreamHealthy());

    view->showNormal();
    EXPECT_TRUE(TestEnv::waitFor([&] { return isMark(shownAt(touch)); }, TestEnv::kArrivalMs));
}
