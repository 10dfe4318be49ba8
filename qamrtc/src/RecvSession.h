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

class RecvSession : public MediaSession {
public:
    RecvSession(QObject* context, Events events);
    ~RecvSession() override;

    // Builds and starts the pipeline; false (with a warning) when it cannot.
    bool start() override;

    // Offers to receive video and audio; done gets the SDP ("" on failure)
    // on the context's thread, unless cancelled first.
    void offer(std::function<void(std::string)> done) override;
    // Answers the peer's offer, likewise.
    void answer(const std::string& offerSdp, std::function<void(std::string)> done) override;
    bool setRemoteAnswer(const std::string& sdp) override;
    // The peer's answer to a renegotiation offer; done(true) once webrtcbin
    // took it, done(false) when it refused it, on the context's thread.
    // False when the text is not SDP.
    bool setRenegotiationAnswer(const std::string& sdp, std::function<void(bool)> done) override;
    void cancelNegotiation() override;
    std::string localDescription() const override;
    std::string remoteDescription() const override;

    // Adds a local capture source of the device class ("Video/Source" or
    // "Audio/Source") as a new track sent to the peer; false when no such
    // device exists or the branch cannot start. The peer learns of it with
    // the next renegotiate().
    bool addSource(const char* deviceClass) override;
    // Stops the source; its track goes inactive with the next renegotiate().
    void removeSource(const char* deviceClass) override;
    // Offers the tracks as they stand now; done gets the SDP ("" on
    // failure) on the context's thread.
    void renegotiate(std::function<void(std::string)> done) override;
    // Points the audio branch at the current default output again.
    void resetAudioOutput() override;

    QImage takeFrame() override;
    QSize pictureSize() const override;
    void setFrameSize(QSize size) override;
    void setShown(bool shown) override;
    // Milliseconds since the last decoded frame; -1 before the first.
    int64_t msSinceLastFrame() const override;
    void countShownFrame() override;
    std::string decoderName() const override;
    void requestStats() override;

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
