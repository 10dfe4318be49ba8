#pragma once
// The media engine behind the module's views: the GStreamer pipelines, the
// audio device monitor and the statistics. It lives in a library of its own
// (libqamrtc-media.so), loaded when the first view needs it, so a program
// that links the module maps GStreamer only once it shows media. Nothing in
// this header may need GStreamer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QImage>

#include "QamRtc/Export.h"
#include "QamRtc/RTCNetworkReport.h"

class QObject;

namespace QamRtc::detail {

// Running totals of a receiving session at one moment.
struct StatsSample {
    int64_t bytes = 0;
    int64_t packets = 0;
    int64_t lost = 0;
    int64_t nack = 0;
    int64_t fir = 0;
    int64_t pli = 0;
    double rttMs = -1; // -1: not known
    // Frames counted by the session itself.
    int64_t framesReceived = 0;
    int64_t framesDecoded = 0;
    int64_t framesShown = 0;
};

// One receiving media session of a view; see RecvSession, which is the one
// the engine makes.
class MediaSession {
public:
    enum class Loss { None, Failed, Disconnected };
    struct Events { // all called on the context's thread
        std::function<void()> frame;            // a new frame or picture size waits in takeFrame()
        std::function<void(Loss)> lost;         // ICE or DTLS failed, closed, or the peer said goodbye
        std::function<void(StatsSample)> stats; // a reply to requestStats()
    };

    virtual ~MediaSession() = default;

    virtual bool start() = 0;
    virtual void offer(std::function<void(std::string)> done) = 0;
    virtual void answer(const std::string& offerSdp, std::function<void(std::string)> done) = 0;
    virtual bool setRemoteAnswer(const std::string& sdp) = 0;
    virtual bool setRenegotiationAnswer(const std::string& sdp, std::function<void(bool)> done) = 0;
    virtual void cancelNegotiation() = 0;
    virtual std::string localDescription() const = 0;
    virtual std::string remoteDescription() const = 0;
    virtual bool addSource(const char* deviceClass) = 0;
    virtual void removeSource(const char* deviceClass) = 0;
    virtual void renegotiate(std::function<void(std::string)> done) = 0;
    virtual void resetAudioOutput() = 0;
    // The newest converted frame, null when none came since the last call;
    // the picture size it brings is pictureSize()'s from then on.
    virtual QImage takeFrame() = 0;
    // The decoder's picture size as of the last takeFrame(); invalid before
    // the first picture.
    virtual QSize pictureSize() const = 0;
    // The size frames are converted to (the size the view shows them at);
    // invalid: the picture's own. Ignored while a new picture size waits in
    // takeFrame().
    virtual void setFrameSize(QSize size) = 0;
    // Whether the view can show frames; while not, decoded frames are not
    // converted (the first one of a new size is still told).
    virtual void setShown(bool shown) = 0;
    virtual int64_t msSinceLastFrame() const = 0;
    virtual void countShownFrame() = 0;
    virtual std::string decoderName() const = 0;
    virtual void requestStats() = 0;
};

class MediaEngine {
public:
    virtual ~MediaEngine() = default;

    virtual std::unique_ptr<MediaSession> createSession(QObject* context, MediaSession::Events events) = 0;
    // Whether the device monitor sees a device of that class ("Audio/Source",
    // "Video/Source", ...).
    virtual bool deviceAvailable(const char* deviceClass) = 0;
    // The process's audio device monitor, with the signals outputChanged()
    // and inputChanged(); null without a QCoreApplication.
    virtual QObject* audioDevices() = 0;
    virtual bool hasAudioOutput() = 0;
    virtual bool hasAudioInput() = 0;
    // The session id of the SDP's origin line; "" when it is not SDP.
    virtual std::string sessionIdOf(const std::string& sdp) = 0;
    // The report over the interval between two samples, seconds long.
    virtual RTCNetworkReport makeReport(const StatsSample& before, const StatsSample& now, double seconds) = 0;
};

// The engine from the configured library, loaded on the first call for that
// path and kept for the process (GStreamer cannot be unloaded); null when it
// cannot be loaded, with the reason in error. GUI thread.
MediaEngine* mediaEngine(std::string* error = nullptr);

}

// The one entry point of the engine library.
extern "C" QAMRTC_EXPORT QamRtc::detail::MediaEngine* qamrtc_media_engine();
