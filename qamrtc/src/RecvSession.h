#pragma once
// One receiving media session of a view: a pipeline around webrtcbin that
// decodes the peer's video into the newest frame and plays its audio. Its
// GStreamer callbacks hand everything over to the context object's (GUI)
// thread; the session itself is used on that thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QObject>

#include <gst/gst.h>

#include "Negotiator.h"
#include "Stats.h"

namespace QamRtc::detail {

class RecvSession {
public:
    enum class Loss { None, Failed, Disconnected };
    struct Events { // all called on the context's thread
        std::function<void()> frame;            // a new frame waits in takeFrame()
        std::function<void(Loss)> lost;         // ICE or DTLS failed, closed, or the peer said goodbye
        std::function<void(StatsSample)> stats; // a reply to requestStats()
    };

    RecvSession(QObject* context, Events events);
    ~RecvSession();

    // Builds and starts the pipeline; false (with a warning) when it cannot.
    bool start();

    // Offers to receive video and audio; done gets the SDP ("" on failure)
    // on the context's thread, unless cancelled first.
    void offer(std::function<void(std::string)> done);
    // Answers the peer's offer, likewise.
    void answer(const std::string& offerSdp, std::function<void(std::string)> done);
    bool setRemoteAnswer(const std::string& sdp);
    // The peer's answer to a renegotiation offer; done(true) once webrtcbin
    // took it, done(false) when it refused it, on the context's thread.
    // False when the text is not SDP.
    bool setRenegotiationAnswer(const std::string& sdp, std::function<void(bool)> done);
    void cancelNegotiation();
    std::string localDescription() const;
    std::string remoteDescription() const;

    // Adds a local capture source of the device class ("Video/Source" or
    // "Audio/Source") as a new track sent to the peer; false when no such
    // device exists or the branch cannot start. The peer learns of it with
    // the next renegotiate().
    bool addSource(const char* deviceClass);
    // Stops the source; its track goes inactive with the next renegotiate().
    void removeSource(const char* deviceClass);
    // Offers the tracks as they stand now; done gets the SDP ("" on
    // failure) on the context's thread.
    void renegotiate(std::function<void(std::string)> done);
    // Points the audio branch at the current default output again.
    void resetAudioOutput();

    QImage takeFrame();
    // Milliseconds since the last decoded frame; -1 before the first.
    int64_t msSinceLastFrame() const;
    void countShownFrame();
    std::string decoderName() const;
    void requestStats();

    struct Link;

private:
    std::shared_ptr<Link> m_link;
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    std::unique_ptr<Negotiator> m_negotiator;
    GstElement* m_sources[2] = { nullptr, nullptr }; // camera, microphone
    GstPad* m_sourcePads[2] = { nullptr, nullptr }; // their pads on webrtcbin
};

}
