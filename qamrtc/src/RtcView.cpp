#include "QamRtc/RtcView.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <QPainter>
#include <QRegion>
#include <QTimer>

#include "MediaEngine.h"
#include "Module.h"
#include "QamRtc/QamRtc.h"
#include "Signalling.h"

namespace QamRtc {

namespace {
// A picture within this time counts as a healthy stream.
constexpr int64_t kHealthyMs = 2000;
// Longest wait for ICE gathering before the SDP goes out as it stands: the
// quick connect gives up on its own (1500 ms) and cancels the offer, so the
// longer wait only serves the gateway path, where a complete SDP matters more.
constexpr int kGatheringDeadlineMs = 3000;
constexpr int kReportIntervalMs = 1000;
// Longest wait for the peer's answer to an offer that adds a camera or a
// microphone.
constexpr int kRenegotiationMs = 10000;

template <typename... Args>
void logInfo(const char* fmt, const Args&... args)
{
    if (auto log = detail::activeLogger())
        log->info(fmt::runtime(fmt), args...);
}

template <typename... Args>
void logWarn(const char* fmt, const Args&... args)
{
    if (auto log = detail::activeLogger())
        log->warn(fmt::runtime(fmt), args...);
}

std::shared_ptr<RtcModel> model()
{
    return std::dynamic_pointer_cast<RtcModel>(providedModel());
}

int64_t epochMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The largest rectangle of the picture's shape centred in the view.
QRect letterbox(const QSize& area, const QSize& picture)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSize fitted = picture.scaled(area, Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
}
}

struct RtcView::Private {
    RtcView* q = nullptr;
    // Null when the engine library could not be loaded: no session starts.
    detail::MediaEngine* engine = nullptr;
    std::string deviceId;
    std::function<void(std::string)> sender;
    std::unique_ptr<detail::MediaSession> session;
    int generation = 0;
    bool fromLocalOffer = false;
    // The SDP still to be handed out, and to whom.
    std::function<void(std::string)> pending;
    QTimer deadline;
    QImage frame;
    bool frameUnpainted = false;
    // The device's picture size (before rotation), whatever size the frames
    // are converted to for the view.
    QSize picture;
    // Shown and not minimised: frames are converted only then.
    bool canShow = false;
    int rotation = 0;
    bool connected = false;
    bool lossReported = false;
    QTimer reportTimer;
    detail::StatsSample lastSample;
    std::chrono::steady_clock::time_point lastSampleAt;
    int reportCount = 0;
    bool cameraOn = false;
    bool microphoneOn = false;
    // Renegotiations of our own (a camera or microphone added or removed):
    // one offer at a time; the sources it adds, those for the next one.
    QTimer renegotiationTimer;
    int renegotiationMs = kRenegotiationMs;
    bool renegotiating = false;
    bool reofferAfter = false;
    std::vector<const char*> offering;
    std::vector<const char*> waiting;

    bool newSession()
    {
        endSession();
        if (!engine)
            return false;
        const int gen = ++generation;
        detail::MediaSession::Events events;
        events.frame = [this, gen] {
            if (gen == generation)
                takeFrame();
        };
        events.lost = [this, gen](detail::MediaSession::Loss loss) {
            if (gen == generation)
                onLoss(loss);
        };
        events.stats = [this, gen](detail::StatsSample sample) {
            if (gen == generation)
                report(sample);
        };
        session = engine->createSession(q, std::move(events));
        if (!session->start()) {
            session.reset();
            return false;
        }
        session->setShown(canShow);
        return true;
    }

    void endSession()
    {
        ++generation;
        pending = nullptr;
        deadline.stop();
        reportTimer.stop();
        session.reset();
        connected = false;
        lossReported = false;
        fromLocalOffer = false;
        cameraOn = false;
        microphoneOn = false;
        reportCount = 0;
        lastSample = {};
        renegotiationTimer.stop();
        renegotiating = false;
        reofferAfter = false;
        offering.clear();
        waiting.clear();
    }

    // The negotiation's result (or, at the deadline, the SDP as it stands).
    void finish(int gen, std::string sdp)
    {
        if (gen != generation || !pending)
            return;
        deadline.stop();
        auto done = std::move(pending);
        pending = nullptr;
        done(std::move(sdp));
    }

    void expectSdp(std::function<void(std::string)> done)
    {
        pending = std::move(done);
        deadline.start(kGatheringDeadlineMs);
    }

    void takeFrame()
    {
        if (!session)
            return;
        QImage next = session->takeFrame();
        if (!next.isNull()) {
            frame = std::move(next);
            frameUnpainted = true;
            // Only the picture changes from one frame to the next: the bars
            // beside it (a wide window) are not filled again every frame.
            q->update(q->videoRect());
        }
        const QSize size = session->pictureSize();
        if (size.isValid() && size != picture) {
            picture = size;
            q->update();
        }
        fitFrames();
        if (!connected && picture.isValid()) {
            connected = true;
            logInfo("rtc connected, device {}, picture {}x{}", deviceId, picture.width(), picture.height());
            lastSampleAt = std::chrono::steady_clock::now();
            reportTimer.start(kReportIntervalMs);
            if (auto m = model())
                Q_EMIT m->sigRtcConnected(deviceId);
        }
    }

    bool turned() const { return rotation == 90 || rotation == 270; }

    // The picture's size on screen in device pixels, before rotation:
    // frames converted to it are painted 1:1.
    QSize shownFrameSize() const
    {
        const QRect target = q->videoRect();
        if (target.isEmpty())
            return {};
        const QSize drawn = turned() ? target.size().transposed() : target.size();
        return (QSizeF(drawn) * q->devicePixelRatioF()).toSize();
    }

    void fitFrames()
    {
        if (session)
            session->setFrameSize(shownFrameSize());
    }

    void setCanShow(bool shown)
    {
        canShow = shown;
        if (session)
            session->setShown(shown);
    }

    void onLoss(detail::MediaSession::Loss loss)
    {
        if (lossReported)
            return;
        lossReported = true;
        reportTimer.stop();
        auto m = model();
        if (connected) {
            logWarn("rtc disconnected, device {}", deviceId);
            if (m)
                Q_EMIT m->sigRtcDisconnected(deviceId);
        } else {
            logWarn("rtc connect failed, device {}", deviceId);
            if (m)
                Q_EMIT m->sigRtcConnectFailed(deviceId);
        }
        (void)loss;
    }

    void report(const detail::StatsSample& sample)
    {
        if (!connected || lossReported)
            return;
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - lastSampleAt).count();
        RTCNetworkReport r = engine->makeReport(lastSample, sample, seconds);
        lastSample = sample;
        lastSampleAt = now;
        r.create_time = epochMs();
        r.timestamp = r.create_time;
        r.navtive_decoder = session ? session->decoderName() : std::string();
        if (auto m = model())
            Q_EMIT m->sigNetworkReporter(deviceId, ++reportCount, r);
    }

    static bool isCamera(const char* deviceClass) { return std::strncmp(deviceClass, "Video", 5) == 0; }
    bool& flagOf(const char* deviceClass) { return isCamera(deviceClass) ? cameraOn : microphoneOn; }

    // Sends (or stops sending) the first capture device of the class. The
    // peer learns of it by a renegotiation; a source it never takes is
    // reported through sourceFailed.
    bool enableSource(bool on, const char* deviceClass, const char* what, bool& isOn)
    {
        auto drop = [deviceClass](std::vector<const char*>& list) {
            list.erase(std::remove(list.begin(), list.end(), deviceClass), list.end());
        };
        if (!on) {
            drop(waiting);
            drop(offering);
            if (session && isOn) {
                session->removeSource(deviceClass);
                reofferAfter = true;
                if (!renegotiating)
                    offerChanges();
            }
            isOn = false;
            return true;
        }
        if (isOn)
            return true;
        if (!engine || !engine->deviceAvailable(deviceClass)) {
            logWarn("rtc: no {} on this machine", what);
            return false;
        }
        if (!session || !session->addSource(deviceClass)) {
            logWarn("rtc: the {} cannot be sent for device {}", what, deviceId);
            return false;
        }
        isOn = true;
        waiting.push_back(deviceClass);
        if (!renegotiating)
            offerChanges();
        return true;
    }

    // Offers the tracks as they stand: the sources waiting, or a removal.
    void offerChanges()
    {
        if (!session || (waiting.empty() && !reofferAfter))
            return;
        offering = std::move(waiting);
        waiting.clear();
        reofferAfter = false;
        renegotiating = true;
        renegotiationTimer.start(renegotiationMs);
        const int gen = generation;
        session->renegotiate([this, gen](std::string sdp) {
            if (gen != generation || !renegotiating)
                return;
            if (sdp.empty() || !sender) {
                renegotiationDone(false, sdp.empty() ? "no offer could be made" : "no message sender");
                return;
            }
            logInfo("rtc: sending offer for device {} ({} bytes)", deviceId, sdp.size());
            sender(detail::signallingText("offer", sdp));
        });
    }

    void renegotiationDone(bool ok, const char* why)
    {
        renegotiationTimer.stop();
        renegotiating = false;
        const std::vector<const char*> added = std::move(offering);
        offering.clear();
        if (ok) {
            logInfo("rtc: renegotiation done for device {}", deviceId);
        } else {
            logWarn("rtc: renegotiation failed for device {}: {}", deviceId, why);
            for (const char* deviceClass : added) {
                if (session)
                    session->removeSource(deviceClass);
                flagOf(deviceClass) = false;
                Q_EMIT q->sourceFailed(isCamera(deviceClass));
            }
        }
        offerChanges();
    }

    std::function<void(std::string)> sendAs(const char* type)
    {
        return [this, type](std::string sdp) {
            if (sdp.empty()) {
                logWarn("rtc: no {} could be made for device {}", type, deviceId);
                return;
            }
            if (!sender) {
                logWarn("rtc: no message sender for device {}", deviceId);
                return;
            }
            logInfo("rtc: sending {} for device {} ({} bytes)", type, deviceId, sdp.size());
            sender(detail::signallingText(type, sdp));
        };
    }
};

RtcView::RtcView(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    detail::registerMetaTypes();
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->deadline.setSingleShot(true);
    connect(&d->deadline, &QTimer::timeout, this, [this] {
        if (!d->session)
            return;
        std::string sdp = d->session->localDescription();
        if (sdp.empty()) {
            // The deadline cuts candidate gathering short, never the
            // description itself: on a busy machine it may not be set yet,
            // and an empty offer would be lost for good.
            d->deadline.start(kGatheringDeadlineMs);
            return;
        }
        d->finish(d->generation, std::move(sdp));
    });
    d->renegotiationTimer.setSingleShot(true);
    connect(&d->renegotiationTimer, &QTimer::timeout, this, [this] {
        if (d->renegotiating)
            d->renegotiationDone(false, "the peer did not answer in time");
    });
    connect(&d->reportTimer, &QTimer::timeout, this, [this] {
        if (d->session)
            d->session->requestStats();
    });
    d->engine = detail::mediaEngine();
    // By name: the monitor's class lives in the engine library.
    if (QObject* devices = d->engine ? d->engine->audioDevices() : nullptr) {
        connect(devices, SIGNAL(outputChanged()), this, SLOT(onAudioOutputDeviceChanged()));
        connect(devices, SIGNAL(inputChanged()), this, SLOT(onAudioInputDeviceChanged()));
    }
}

RtcView::~RtcView()
{
    d->endSession();
}

void RtcView::setDeviceId(const std::string& deviceId)
{
    d->deviceId = deviceId;
}

void RtcView::setMessageSender(std::function<void(std::string)> sender)
{
    d->sender = std::move(sender);
}

void RtcView::createLocalOffer(std::function<void(std::string)> onOffer)
{
    if (!d->newSession()) {
        logWarn("rtc: no local offer for device {}: the media pipeline does not start", d->deviceId);
        return;
    }
    d->fromLocalOffer = true;
    const int gen = d->generation;
    d->expectSdp([this, onOffer = std::move(onOffer)](std::string sdp) {
        if (sdp.empty()) {
            logWarn("rtc: no local offer could be made for device {}", d->deviceId);
            return;
        }
        logInfo("rtc: local offer ready for device {} ({} bytes)", d->deviceId, sdp.size());
        if (onOffer)
            onOffer(std::move(sdp));
    });
    d->session->offer([this, gen](std::string sdp) { d->finish(gen, std::move(sdp)); });
}

void RtcView::setRemoteAnswer(const std::string& sdp)
{
    const std::string answer = detail::sdpFromText(sdp);
    if (!d->session || answer.empty()) {
        logWarn("rtc: answer for device {} dropped ({})", d->deviceId, d->session ? "not SDP" : "no offer made");
        return;
    }
    if (d->renegotiating) {
        const int gen = d->generation;
        const bool taken = d->session->setRenegotiationAnswer(answer, [this, gen](bool ok) {
            if (gen == d->generation && d->renegotiating)
                d->renegotiationDone(ok, "the peer's answer was refused");
        });
        if (!taken)
            d->renegotiationDone(false, "the peer's answer is not SDP");
        return;
    }
    // A session that has its peer's description takes answers to its own
    // renegotiations only: a stray one must not end it.
    if (!d->session->remoteDescription().empty()) {
        logWarn("rtc: answer for device {} dropped (no offer waits for one)", d->deviceId);
        return;
    }
    d->session->setRemoteAnswer(answer);
}

void RtcView::setRemoteOffer(const std::string& offer)
{
    const std::string sdp = detail::sdpFromText(offer);
    if (sdp.empty()) {
        logWarn("rtc: offer for device {} dropped: not SDP", d->deviceId);
        return;
    }
    // The same session offering again (its origin's session id) changes the
    // running session; any other offer starts a new one.
    const std::string sessionId = d->engine ? d->engine->sessionIdOf(sdp) : std::string();
    if (d->session && !sessionId.empty() && sessionId == d->engine->sessionIdOf(d->session->remoteDescription())) {
        logInfo("rtc: renegotiating with device {}", d->deviceId);
        const int gen = d->generation;
        d->expectSdp(d->sendAs("answer"));
        d->session->answer(sdp, [this, gen](std::string answer) { d->finish(gen, std::move(answer)); });
        return;
    }
    if (!d->newSession()) {
        logWarn("rtc: offer for device {} dropped: the media pipeline does not start", d->deviceId);
        return;
    }
    const int gen = d->generation;
    d->expectSdp(d->sendAs("answer"));
    d->session->answer(sdp, [this, gen](std::string answer) { d->finish(gen, std::move(answer)); });
}

void RtcView::cancelLocalOffer()
{
    // A local offer that found no answer will never connect; a session that
    // runs is left alone.
    if (d->fromLocalOffer && !d->connected)
        d->endSession();
}

QSize RtcView::videoSize() const
{
    return d->picture;
}

QRect RtcView::videoRect() const
{
    return letterbox(size(), d->turned() ? d->picture.transposed() : d->picture);
}

void RtcView::setRotation(int rotation)
{
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        logWarn("rtc: rotation {} ignored", rotation);
        return;
    }
    d->rotation = rotation;
    d->fitFrames();
    update();
}

int RtcView::rotation() const
{
    return d->rotation;
}

bool RtcView::enableCamera(bool on)
{
    return d->enableSource(on, "Video/Source", "camera", d->cameraOn);
}

void RtcView::onAudioOutputDeviceChanged()
{
    logInfo("rtc: audio output changed ({})", d->engine && d->engine->hasAudioOutput() ? "present" : "none");
    if (d->session)
        d->session->resetAudioOutput();
}

void RtcView::onAudioInputDeviceChanged()
{
    const bool present = d->engine && d->engine->hasAudioInput();
    logInfo("rtc: audio input changed ({})", present ? "present" : "none");
    if (d->microphoneOn && !present) {
        logWarn("rtc: the microphone went away");
        enableMicrophone(false);
    }
}

bool RtcView::enableMicrophone(bool on)
{
    return d->enableSource(on, "Audio/Source", "microphone", d->microphoneOn);
}

void RtcView::setRenegotiationTimeout(int ms)
{
    d->renegotiationMs = ms;
}

bool RtcView::isStreamHealthy() const
{
    if (!d->session)
        return false;
    const int64_t age = d->session->msSinceLastFrame();
    return age >= 0 && age <= kHealthyMs;
}

void RtcView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect target = videoRect();
    if (d->frame.isNull() || target.isEmpty()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Only the bars around the picture: the picture covers the rest.
    for (const QRect& bar : QRegion(rect()).subtracted(QRegion(target)))
        p.fillRect(bar, Qt::black);
    // A frame of the size shown is copied as it is; one of another size
    // (the view was just resized) is scaled.
    if (d->frame.size() != d->shownFrameSize())
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (d->rotation == 0) {
        p.drawImage(QRectF(target), d->frame);
    } else {
        const QSizeF drawn = d->turned() ? QSizeF(target.size()).transposed() : QSizeF(target.size());
        p.translate(target.x() + target.width() / 2.0, target.y() + target.height() / 2.0);
        p.rotate(d->rotation);
        p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), d->frame);
    }
    if (d->frameUnpainted && d->session) {
        d->frameUnpainted = false;
        d->session->countShownFrame();
    }
}

// Minimising the window hides its widgets too (spontaneously), so these
// two also follow the window's state.
void RtcView::showEvent(QShowEvent*)
{
    d->setCanShow(true);
}

void RtcView::hideEvent(QHideEvent*)
{
    d->setCanShow(false);
}

void RtcView::resizeEvent(QResizeEvent*)
{
    d->fitFrames();
}

}
