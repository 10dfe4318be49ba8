/*
 * Tests the state QamRtc keeps between initModule and uninitModule: the main and RTC loggers, the
 * model provider, the RtcModel it can create, and the RTCNetworkReport value type. Each fixture
 * test begins and ends with uninitModule, so nothing one test sets reaches the next. What the
 * module holds is checked through shared_ptr identity, use counts and weak_ptr expiry before and
 * after release. Logging is checked by searching text captured from an in-memory sink.
 */
#include <memory>
#include <sstream>

#include <QMetaType>
#include <QObject>
#include <QVariant>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QamRtc/QamRtc.h>

namespace {

// A logger whose sink writes into a string stream, so a test can search what was logged; out is
// declared before logger, so the stream is built first and destroyed last, after the sink that
// writes to it.
struct CapturedLogger {
    std::ostringstream out;
    std::shared_ptr<spdlog::logger> logger;

    explicit CapturedLogger(const std::string& name)
    {
        logger = std::make_shared<spdlog::logger>(
            name, std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
        // Level name and message only, and trace level, so no message is filtered out.
        logger->set_pattern("%l %v");
        logger->set_level(spdlog::level::trace);
    }
    std::string text() const { return out.str(); }
};

// A model of the client's registry: QObject first, Model second.
class FakeModel : public QObject, public Model {
public:
    // Empty on purpose: these tests need only an object of the registry's shape, not a working
    // model.
    void init() override { }
    void uninit() override { }
};

class QamRtcModule : public ::testing::Test {
protected:
    // Releasing in SetUp as well clears anything left by an earlier test that failed before its
    // own release.
    void SetUp() override { QamRtc::uninitModule(); }
    void TearDown() override { QamRtc::uninitModule(); }
};

}

TEST_F(QamRtcModule, KeepsWhatItIsGivenAndReleasesItAll)
{
    auto main = std::make_shared<spdlog::logger>("qamrtc_test_main");
    auto rtc = std::make_shared<spdlog::logger>("qamrtc_test_rtc");
    auto model = std::make_shared<FakeModel>();
    // A weak_ptr shows whether the module still keeps the model alive without keeping it alive
    // itself.
    std::weak_ptr<FakeModel> capturedModel = model;

    EXPECT_FALSE(QamRtc::isInitialised());
    QamRtc::initModule(main);
    QamRtc::setRtcLogger(rtc);
    QamRtc::setModelProvider([model] { return std::static_pointer_cast<Model>(model); });
    // From here the only owner of the model is the provider's lambda capture, so capturedModel
    // expires exactly when the module drops the provider.
    model.reset();

    EXPECT_TRUE(QamRtc::isInitialised());
    EXPECT_EQ(QamRtc::mainLogger(), main);
    EXPECT_EQ(QamRtc::rtcLogger(), rtc);
    EXPECT_EQ(QamRtc::providedModel(), capturedModel.lock());
    EXPECT_FALSE(capturedModel.expired()) << "the provider's captures live while it is held";

    QamRtc::uninitModule();
    EXPECT_FALSE(QamRtc::isInitialised());
    EXPECT_EQ(QamRtc::mainLogger(), nullptr);
    EXPECT_EQ(QamRtc::rtcLogger(), nullptr);
    EXPECT_EQ(QamRtc::providedModel(), nullptr);
    // Nothing is held back inside the module.
    EXPECT_EQ(main.use_count(), 1);
    EXPECT_EQ(rtc.use_count(), 1);
    EXPECT_TRUE(capturedModel.expired());

    // Again, and after no start-up at all: no effect, no crash.
    QamRtc::uninitModule();
    EXPECT_FALSE(QamRtc::isInitialised());
}

TEST_F(QamRtcModule, InitialisesAgainAfterRelease)
{
    auto first = std::make_shared<spdlog::logger>("qamrtc_test_first");
    auto second = std::make_shared<spdlog::logger>("qamrtc_test_second");
    QamRtc::initModule(first);
    QamRtc::uninitModule();
    QamRtc::initModule(second);
    EXPECT_TRUE(QamRtc::isInitialised());
    EXPECT_EQ(QamRtc::mainLogger(), second);
    // Starting again after a release keeps nothing of the earlier logger.
    EXPECT_EQ(first.use_count(), 1);
}

TEST_F(QamRtcModule, ProviderIsCalledOnlyWhenTheModuleAsks)
{
    int calls = 0;
    auto model = std::make_shared<FakeModel>();
    QamRtc::initModule(nullptr);
    QamRtc::setModelProvider([&calls, model] {
        ++calls;
        return std::static_pointer_cast<Model>(model);
    });
    // Setting the provider does not call it; each providedModel call invokes it again rather than
    // caching, as the count of two below shows.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(QamRtc::providedModel().get(), static_cast<Model*>(model.get()));
    EXPECT_EQ(calls, 1);
    QamRtc::providedModel();
    EXPECT_EQ(calls, 2);
}

TEST_F(QamRtcModule, ProviderMayReachBackIntoTheModule)
{
    // The registry's provider creates the model, whose init may call the
    // module again: the module must not hold its lock across the call.
    auto rtc = std::make_shared<spdlog::logger>("qamrtc_test_reentrant");
    // No initModule here: the logger and provider are set on their own, and the provider still
    // runs.
    QamRtc::setRtcLogger(rtc);
    std::shared_ptr<spdlog::logger> seen;
    QamRtc::setModelProvider([&seen]() -> std::shared_ptr<Model> {
        // Recorded inside the provider and compared only after providedModel returns.
        seen = QamRtc::rtcLogger();
        auto m = QamRtc::createRtcModel();
        m->init();
        return m;
    });
    auto model = QamRtc::providedModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(seen, rtc);
}

TEST_F(QamRtcModule, WithoutProviderGivesNothing)
{
    QamRtc::initModule(nullptr);
    EXPECT_EQ(QamRtc::providedModel(), nullptr);
    // A null provider gives a null model rather than calling an empty function.
    QamRtc::setModelProvider(nullptr);
    EXPECT_EQ(QamRtc::providedModel(), nullptr);
}

TEST_F(QamRtcModule, RtcModelIsAQObjectAndAModel)
{
    std::shared_ptr<QamRtc::RtcModel> rtcModel = QamRtc::createRtcModel();
    ASSERT_NE(rtcModel, nullptr);
    EXPECT_STREQ(rtcModel->metaObject()->className(), "QamRtc::RtcModel");
    EXPECT_EQ(rtcModel->parent(), nullptr);

    // The registry holds it by its Model part and casts it back.
    std::shared_ptr<Model> asModel = rtcModel;
    EXPECT_EQ(std::static_pointer_cast<QamRtc::RtcModel>(asModel), rtcModel);
    // A cross-cast from the Model part to the QObject part, which works because RtcModel derives
    // from both.
    QObject* asObject = dynamic_cast<QObject*>(asModel.get());
    ASSERT_NE(asObject, nullptr);
    EXPECT_EQ(qobject_cast<QamRtc::RtcModel*>(asObject), rtcModel.get());
    // Weak references for asynchronous callbacks.
    EXPECT_EQ(asModel->shared_from_this(), asModel);

    // isActive follows init and uninit.
    EXPECT_FALSE(rtcModel->isActive());
    asModel->init();
    EXPECT_TRUE(rtcModel->isActive());
    asModel->uninit();
    EXPECT_FALSE(rtcModel->isActive());

    EXPECT_NE(QamRtc::createRtcModel(), rtcModel) << "each call makes a new model";
}

TEST_F(QamRtcModule, LogsThroughItsOwnLoggerWhenItHasOne)
{
    CapturedLogger main("qamrtc_test_log_main");
    CapturedLogger rtc("qamrtc_test_log_rtc");
    QamRtc::initModule(main.logger);
    QamRtc::setRtcLogger(rtc.logger);
    auto model = QamRtc::createRtcModel();
    model->init();
    model->uninit();
    EXPECT_NE(rtc.text().find("RtcModel init"), std::string::npos);
    EXPECT_NE(rtc.text().find("RtcModel uninit"), std::string::npos);
    // The model's lines go only to the RTC logger, never to the main one.
    EXPECT_EQ(main.text().find("RtcModel"), std::string::npos);

    // Released loggers are no longer written to.
    QamRtc::uninitModule();
    // The test still owns the captured logger after release, so any later write by the model would
    // change this text.
    const std::string before = rtc.text();
    model->init();
    EXPECT_EQ(rtc.text(), before);
}

TEST(QamRtcNetworkReport, DefaultsToTheDesktopClientAndZero)
{
    const QamRtc::RTCNetworkReport r;
    EXPECT_EQ(r.navtive_type, "Windows PC");
    EXPECT_EQ(r.create_time, 0);
    EXPECT_EQ(r.timestamp, 0);
    EXPECT_EQ(r.latency, 0);
    EXPECT_EQ(r.quality, "");
    EXPECT_EQ(r.region, "");
    EXPECT_EQ(r.fps_received, 0);
    EXPECT_EQ(r.fps_decoded, 0);
    EXPECT_EQ(r.fps_output, 0);
    EXPECT_EQ(r.nackCount, 0);
    EXPECT_EQ(r.firCount, 0);
    EXPECT_EQ(r.pliCount, 0);
    EXPECT_EQ(r.lostRate, 0.0);
    EXPECT_EQ(r.receivedBytes, 0);
    EXPECT_EQ(r.receivedPackets, 0);
    EXPECT_EQ(r.bitRate, 0);
    EXPECT_EQ(r.navtive_decoder, "");
    EXPECT_EQ(r.packet_loss, 0);
    EXPECT_EQ(r.user_id, "");
    EXPECT_EQ(r.game_code, "");
    EXPECT_EQ(r.platform, 0);
    // The 64-bit members hold values beyond 32 bits.
    static_assert(sizeof(r.receivedBytes) == 8 && sizeof(r.create_time) == 8 && sizeof(r.packet_loss) == 8);
}

TEST(QamRtcNetworkReport, TravelsAsAQtMetaType)
{
    // Called for its side effect of registering the types; QMetaType::type gives 0 for a name it
    // does not know.
    QamRtc::createRtcModel(); // registers the module's types
    EXPECT_NE(QMetaType::type("QamRtc::RTCNetworkReport"), 0);

    QamRtc::RTCNetworkReport r;
    // 5000000000 is above 2^32 (4294967296), so a cut to 32 bits on the way through the QVariant
    // would show.
    r.receivedBytes = 5000000000LL;
    r.lostRate = 0.25;
    r.user_id = "u-1";
    const QVariant v = QVariant::fromValue(r);
    ASSERT_TRUE(v.canConvert<QamRtc::RTCNetworkReport>());
    const auto back = v.value<QamRtc::RTCNetworkReport>();
    EXPECT_EQ(back.receivedBytes, 5000000000LL);
    EXPECT_EQ(back.lostRate, 0.25);
    EXPECT_EQ(back.user_id, "u-1");
    EXPECT_EQ(back.navtive_type, "Windows PC");
}
