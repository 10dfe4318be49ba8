#pragma once
// The offer/answer exchange of one webrtcbin, with every ICE candidate
// gathered before the SDP is handed out (the peers exchange no candidates
// afterwards). Handlers run on a GStreamer thread; callers hand over to their
// own thread.
#include <functional>
#include <memory>
#include <string>

#include <gst/gst.h>

#include "QamRtc/Export.h"

namespace QamRtc::detail {

class QAMRTC_EXPORT Negotiator {
public:
    // Called once with the complete local SDP, or "" when negotiation failed.
    using SdpHandler = std::function<void(std::string sdp)>;

    // A webrtcbin set up for direct peers: one bundled transport, no STUN,
    // a short jitter buffer (latencyMs).
    static GstElement* makeWebrtcbin(const char* name, unsigned latencyMs);

    // Takes its own reference to webrtcbin.
    explicit Negotiator(GstElement* webrtcbin);
    ~Negotiator();
    Negotiator(const Negotiator&) = delete;
    Negotiator& operator=(const Negotiator&) = delete;

    void createOffer(SdpHandler done);
    // Applies the peer's offer and answers it.
    void answerOffer(const std::string& offerSdp, SdpHandler done);
    // Applies the peer's answer to our offer; false when it is not SDP.
    // refused or applied (on a GStreamer thread) when webrtcbin did not or
    // did take it.
    bool setRemoteAnswer(const std::string& answerSdp, std::function<void()> refused = {},
                         std::function<void()> applied = {});

    // Drops the pending handler; it is not called any more.
    void cancel();

    // The local and the remote description as they stand ("" before there is one).
    std::string localDescription() const;
    std::string remoteDescription() const;

    struct State; // shared with the callbacks

private:
    std::shared_ptr<State> m_state;
    gulong m_gatheringHandler = 0;
};

// The payload number the SDP gives to encoding (e.g. "H264", "VP8") in its
// first media section of that kind ("video"), or -1.
QAMRTC_EXPORT int payloadFor(const std::string& sdp, const char* kind, const char* encoding);

// The session id of the SDP's origin line ("o=- <id> <version> ..."), which
// stays the same for every offer of one session; "" when it is not SDP.
QAMRTC_EXPORT std::string sessionIdOf(const std::string& sdp);

}
