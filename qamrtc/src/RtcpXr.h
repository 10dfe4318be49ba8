#pragma once
// RTCP extended reports (RFC 3611) for the round trip of a session that only
// receives. A receiver's reports carry no timing a sender answers, so each
// report this side sends carries a Receiver Reference Time block; a peer
// that speaks RFC 3611 answers with a DLRR block naming the time it echoes
// (LRR) and how long it held it (DLRR), and the round trip is
// now - LRR - DLRR.
//
// The packet functions are plain byte work; XrAgent hooks them into the RTP
// sessions of a webrtcbin.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QamRtc/Export.h"

typedef struct _GstElement GstElement;

namespace QamRtc::detail::rtcpxr {

using Bytes = std::vector<uint8_t>;

// The wall clock as a 64-bit NTP timestamp.
QAMRTC_EXPORT uint64_t ntpNow();
// The middle 32 bits of an NTP timestamp (seconds and 1/65536 s), the unit
// of LRR and DLRR.
QAMRTC_EXPORT uint32_t compact(uint64_t ntp);

// A Receiver Reference Time block and the SSRC of the packet that sent it.
struct ReferenceTime {
    uint32_t ssrc = 0;
    uint64_t ntp = 0;
};
// One DLRR sub-block: the receiver it answers, its echoed time, the delay.
struct DlrrItem {
    uint32_t ssrc = 0;
    uint32_t lastRr = 0;
    uint32_t delay = 0;
};
struct Blocks {
    std::vector<ReferenceTime> referenceTimes;
    std::vector<DlrrItem> dlrr;
};

// The RRT and DLRR blocks of every XR packet of a compound RTCP packet.
// Other packets and blocks are stepped over; a packet whose header or length
// does not hold ends the walk, a block that does not fit its packet ends
// that packet, and a block of the wrong size is skipped.
QAMRTC_EXPORT Blocks parse(const uint8_t* data, size_t size);
// The SSRC of the compound packet's sender: its first packet, a sender or
// receiver report.
QAMRTC_EXPORT std::optional<uint32_t> senderOf(const uint8_t* data, size_t size);

// An XR packet from ssrc with one Receiver Reference Time block.
QAMRTC_EXPORT Bytes referenceTimePacket(uint32_t ssrc, uint64_t ntp);
// An XR packet from ssrc with one DLRR block of the items (the first 21 at
// most, a packet of 264 bytes); empty without items.
QAMRTC_EXPORT Bytes dlrrPacket(uint32_t ssrc, const std::vector<DlrrItem>& items);

// Longest round trip taken as measured; a longer one comes from a clock
// step or a forged answer.
inline constexpr double kMaxRoundTripMs = 10000;
// The round trip of a DLRR answer that arrived at now (compact NTP), in ms;
// -1 when it answers nothing (LRR 0), would be negative, or is longer than
// kMaxRoundTripMs.
QAMRTC_EXPORT double roundTripMs(const DlrrItem& item, uint32_t now);

// The extended reports of one webrtcbin's RTP sessions, current and later
// ones. Its callbacks run on GStreamer's threads.
class QAMRTC_EXPORT XrAgent {
public:
    struct Role {
        // Add a Receiver Reference Time to every report sent, and time the
        // DLRR answers to it.
        bool ask = false;
        // Answer the peer's reference times with DLRR blocks, as a sender
        // does.
        bool answer = false;
    };

    // Hooks the sessions of webrtcbin's rtpbin; the hooks keep the agent.
    static std::shared_ptr<XrAgent> attach(GstElement* webrtc, Role role);

    explicit XrAgent(Role role);
    ~XrAgent();
    XrAgent(const XrAgent&) = delete;
    XrAgent& operator=(const XrAgent&) = delete;

    // The last round trip measured, in ms; -1 before the first answer.
    double roundTripMs() const;
    // Reference times received so far.
    int referenceTimesReceived() const;
    // Whether reference times are answered (Role::answer) from now on.
    void setAnswering(bool on);

    // What the hooks do with a compound packet: the bytes to append to one
    // that goes out (none: empty), and what one that came in tells; ntp is
    // the time it leaves or arrives.
    Bytes outgoing(const uint8_t* data, size_t size, uint64_t ntp);
    void incoming(const uint8_t* data, size_t size, uint64_t ntp);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
