// The engine library's entry point: the GStreamer pieces behind the
// interface the module's views use.
#include "AudioDevices.h"
#include "Gst.h"
#include "MediaEngine.h"
#include "Negotiator.h"
#include "RecvSession.h"
#include "Stats.h"

namespace QamRtc::detail {
namespace {

class GstEngine final : public MediaEngine {
public:
    std::unique_ptr<MediaSession> createSession(QObject* context, MediaSession::Events events) override
    {
        return std::make_unique<RecvSession>(context, std::move(events));
    }
    bool deviceAvailable(const char* deviceClass) override { return detail::deviceAvailable(deviceClass); }
    QObject* audioDevices() override { return AudioDevices::instance(); }
    bool hasAudioOutput() override { return AudioDevices::hasOutput(); }
    bool hasAudioInput() override { return AudioDevices::hasInput(); }
    std::string sessionIdOf(const std::string& sdp) override { return detail::sessionIdOf(sdp); }
    RTCNetworkReport makeReport(const StatsSample& before, const StatsSample& now, double seconds) override
    {
        return detail::makeReport(before, now, seconds);
    }
};

}
}

QamRtc::detail::MediaEngine* qamrtc_media_engine()
{
    // Never destroyed: sessions and the device monitor may outlive any
    // static of this library at exit.
    static auto* engine = new QamRtc::detail::GstEngine;
    return engine;
}
