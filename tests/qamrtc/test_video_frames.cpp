// A receiving session's frames on their way to the view, against a stand-in
// device on loopback: converted to the size the view shows them at while the
// picture keeps the device's own size, handed over without a copy (a frame
// outlives its session), and not converted at all while the view cannot show
// them, though the stream still counts as running.
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "GstMediaPeer.h"
#include "MediaEngine.h"
#include "TestEnv.h"

using QamRtc::detail::MediaSession;
using StandIn::GstMediaPeer;

namespace {

const QSize kPicture(360, 640);

class VideoFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QamRtc::detail::MediaEngine* engine = QamRtc::detail::mediaEngine();
        ASSERT_NE(engine, nullptr);
        MediaSession::Events events;
        events.frame = [this] { ++frameEvents; };
        events.stats = [this](QamRtc::detail::StatsSample s) {
            stats = s;
            ++statsCount;
        };
        session = engine->createSession(&context, std::move(events));
        ASSERT_TRUE(session->start());
    }

    // The session offers, the device answers; true once the first picture is told.
    bool connect(GstMediaPeer& peer)
    {
        std::string offer;
        session->offer([&offer](std::string sdp) { offer = std::move(sdp); });
        if (!TestEnv::waitFor([&] { return !offer.empty(); }, TestEnv::kArrivalMs))
            return false;
        const std::string answer = peer.answerOffer("dev-1", offer);
        return !answer.empty() && session->setRemoteAnswer(answer)
            && TestEnv::waitFor([&] { return frameEvents > 0; }, TestEnv::kArrivalMs);
    }

    // Frames the session decoded so far, as its statistics count them.
    int64_t decoded()
    {
        const int before = statsCount;
        session->requestStats();
        EXPECT_TRUE(TestEnv::waitFor([&] { return statsCount > before; }, TestEnv::kArrivalMs));
        return stats.framesDecoded;
    }

    // Waits until the decoder has given n more frames.
    bool decodeMore(int64_t n)
    {
        const int64_t from = decoded();
        return TestEnv::waitFor([&] { return decoded() >= from + n; }, TestEnv::kArrivalMs);
    }

    // The next frame taken that passes the check.
    QImage frameWhere(const std::function<bool(const QImage&)>& check)
    {
        QImage found;
        TestEnv::waitFor(
            [&] {
                const QImage f = session->takeFrame();
                if (!f.isNull() && check(f))
                    found = f;
                return !found.isNull();
            },
            TestEnv::kArrivalMs);
        return found;
    }

    QObject context;
    std::unique_ptr<MediaSession> session;
    int frameEvents = 0;
    QamRtc::detail::StatsSample stats;
    int statsCount = 0;
};

GstMediaPeer::Options deviceOptions()
{
    GstMediaPeer::Options o;
    o.size = kPicture;
    return o;
}

}

TEST_F(VideoFramesTest, FramesComeAtTheSizeTheViewShowsWhileThePictureKeepsItsOwn)
{
    GstMediaPeer peer(deviceOptions());
    session->setShown(true);
    ASSERT_TRUE(connect(peer));
    // Nothing asked yet: the picture's own size.
    EXPECT_EQ(frameWhere([](const QImage&) { return true; }).size(), kPicture);
    EXPECT_EQ(session->pictureSize(), kPicture);

    struct Case {
        const char* what;
        QSize asked;
        QSize expected;
    };
    const Case cases[] = {
        { "half", QSize(180, 320), QSize(180, 320) },
        { "a quarter", QSize(90, 160), QSize(90, 160) },
        { "odd and under half", QSize(151, 269), QSize(151, 269) },
        { "under half in one side only", QSize(170, 400), QSize(170, 400) },
        { "odd size of a letterboxed view", QSize(225, 400), QSize(225, 400) },
        { "larger than the picture", QSize(540, 960), QSize(540, 960) },
        { "unset again: the picture's own", QSize(), kPicture },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->setFrameSize(c.asked);
        const QImage frame = frameWhere([&](const QImage& f) { return f.size() == c.expected; });
        EXPECT_EQ(frame.size(), c.expected);
        EXPECT_EQ(frame.format(), QImage::Format_RGB32);
        EXPECT_EQ(session->pictureSize(), kPicture) << "taps are mapped to the device's own size";
    }

    // A window dragged to a new size asks many sizes while frames of the
    // earlier ones are still on their way, larger and smaller in turn; the
    // stream must not stop.
    auto dragged = [](int i) { return i % 2 ? QSize(200 + 4 * i, 356 + 7 * i) : QSize(120 + i, 213 + 2 * i); };
    for (int i = 0; i < 40; ++i) {
        session->setFrameSize(dragged(i));
        if (i % 8 == 0) {
            ASSERT_TRUE(decodeMore(1));
        }
    }
    const QSize last = dragged(39);
    EXPECT_EQ(frameWhere([&](const QImage& f) { return f.size() == last; }).size(), last);
    ASSERT_TRUE(decodeMore(5)) << "the stream still runs after the resizes";
}

TEST_F(VideoFramesTest, NothingIsConvertedWhileTheViewCannotShowIt)
{
    GstMediaPeer peer(deviceOptions());
    // A view not shown yet still hears of the first picture (it connects
    // the window), but gets no frame.
    session->setShown(false);
    ASSERT_TRUE(connect(peer));
    EXPECT_TRUE(session->takeFrame().isNull());
    EXPECT_EQ(session->pictureSize(), kPicture);

    session->setShown(true);
    ASSERT_FALSE(frameWhere([](const QImage&) { return true; }).isNull());

    // Hidden: frames in flight may still come, then none.
    session->setShown(false);
    ASSERT_TRUE(decodeMore(3));
    session->takeFrame();
    frameEvents = 0;
    ASSERT_TRUE(decodeMore(10));
    EXPECT_EQ(frameEvents, 0);
    EXPECT_TRUE(session->takeFrame().isNull());
    // The stream still runs for the window's health check.
    const int64_t age = session->msSinceLastFrame();
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 2000);

    session->setShown(true);
    EXPECT_FALSE(frameWhere([](const QImage&) { return true; }).isNull());
}

TEST_F(VideoFramesTest, ATakenFrameOutlivesItsSession)
{
    GstMediaPeer peer(deviceOptions());
    session->setShown(true);
    ASSERT_TRUE(connect(peer));
    const QImage held = frameWhere([](const QImage&) { return true; });
    ASSERT_FALSE(held.isNull());
    const QImage copy = held.copy();
    // Frames go on arriving and replacing each other, then the pipeline ends.
    ASSERT_TRUE(decodeMore(5));
    session.reset();
    EXPECT_EQ(held, copy);
}
