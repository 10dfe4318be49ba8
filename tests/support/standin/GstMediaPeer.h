#pragma once
// The stand-in's devices as media senders: each device paints its own
// phone-sized screen (its name, a clock, a mark where the last touch or key
// landed), encodes it live and streams it through webrtcbin, the same module
// the client receives with.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include "MediaPeer.h"

typedef struct _GstElement GstElement;

namespace StandIn {

// What one device shows; painted into each frame, moved by input.
class DeviceScreen {
public:
    explicit DeviceScreen(QSize size, QString name);

    // Applies an input frame (or a bare command text): touches "1"/"2"/"3"
    // move the mark to their point (clamped to the screen), key "6" and text
    // "5" label it. Returns false for anything else.
    bool apply(const std::string& frameText);
    // Paints the screen into a frame of the same size (RGB32).
    void paint(QImage& frame) const;

    QPoint mark() const;
    QSize size() const { return m_size; }
    // The kernel ids of the threads that painted this screen so far.
    std::vector<long> paintingThreads() const;

    // The colour of the mark, for whoever looks for it in a decoded picture.
    static constexpr unsigned kMarkRgb = 0xff2020;
    static constexpr int kMarkHalf = 24;

private:
    mutable std::mutex m_mutex;
    QSize m_size;
    QString m_name;
    QPoint m_mark;
    QString m_label;
    mutable std::set<long> m_painters;
};

class GstMediaPeer : public MediaPeer {
public:
    struct Options {
        QSize size { 720, 1280 };
        int fps = 30;
        // Longest wait for a negotiation step.
        int timeoutMs = 3000;
        // "H264" or "VP8": what makeOffer sends (answerOffer follows the offer).
        std::string codec = "H264";
        // Every device's path until set per device (setRtcpDelay,
        // setRtcpAnswers).
        int rtcpDelayMs = 0;
        bool answersXr = true;
    };

    GstMediaPeer();
    explicit GstMediaPeer(Options options);
    ~GstMediaPeer() override;

    std::string answerOffer(const std::string& deviceId, const std::string& offerSdp) override;
    std::string makeOffer(const std::string& deviceId) override;
    void takeAnswer(const std::string& deviceId, const std::string& text) override;
    std::string takeOffer(const std::string& deviceId, const std::string& text) override;
    // A new offer on the device's running session (a renegotiation: same
    // session, next version); "" when the device does not stream.
    std::string reoffer(const std::string& deviceId);
    void takeInput(const std::string& deviceId, const std::string& frameText) override;
    void stop(const std::string& deviceId) override;

    // The name a device paints (its id until set).
    void setDeviceName(const std::string& deviceId, const std::string& name);
    // The device's screen, made on first use.
    std::shared_ptr<DeviceScreen> screen(const std::string& deviceId);
    // Whether the device streams now.
    bool streaming(const std::string& deviceId) const;

    // The device's network path, for the streams it has and those it makes
    // later: every n-th RTP packet it sends is lost (0: none), and its RTCP
    // reaches the client ms late, which the client's round-trip time shows.
    void setLoss(const std::string& deviceId, int everyNth);
    void setRtcpDelay(const std::string& deviceId, int ms);
    // Whether the device answers the client's RTCP receiver reference times
    // with DLRR blocks (RFC 3611), as a standard sender does; a device that
    // does not speak it leaves a receiving client without a round trip.
    void setRtcpAnswers(const std::string& deviceId, bool on);
    // Receiver reference times the device's current stream received.
    int referenceTimesReceived(const std::string& deviceId) const;
    // RTP packets the device received from the client per media kind
    // ("video", "audio"): a camera or microphone the client sends.
    int receivedPackets(const std::string& deviceId, const std::string& kind) const;

    // Registers capture devices in this process's GStreamer registry: a
    // camera ("Video/Source") and a microphone ("Audio/Source") made of test
    // sources, for clients that look for capture devices.
    static void installTestCaptureDevices();
    const Options& options() const { return m_options; }

    // The pieces of a device's pipeline, for whoever runs the same frames
    // without WebRTC: the live source in BGRx ending in an element named
    // "screen", the encoder ("H264" or "VP8") up to its coded output, and
    // the painting of a screen into every frame leaving "screen".
    static std::string sourceDescription(QSize size, int fps);
    static std::string encoderDescription(const std::string& codec, int fps);
    static void paintFrames(GstElement* pipeline, std::shared_ptr<DeviceScreen> screen);

    struct Stream;
    struct Path;

private:
    std::shared_ptr<Path> path(const std::string& deviceId);
    std::shared_ptr<Stream> streamOf(const std::string& deviceId) const;

    std::shared_ptr<Stream> startStream(const std::string& deviceId, const std::string& codec, int payload);

    Options m_options;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<DeviceScreen>> m_screens;
    std::map<std::string, std::shared_ptr<Stream>> m_streams;
    std::map<std::string, std::shared_ptr<Path>> m_paths;
};

}
