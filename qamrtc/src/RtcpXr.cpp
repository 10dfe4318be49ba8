/*
 * Builds and reads RTCP extended reports that carry reference times and DLRR echoes, and measures
 * a round trip from them. An XrAgent is hooked into each RTP session of a webrtcbin: on each
 * outgoing compound packet that opens with a sender or receiver report it appends DLRR items
 * echoing the peer's reference times and, when asking, its own reference time. On each incoming
 * compound packet it records the peer's reference times and turns echoes of its own SSRCs into a
 * round trip. Both hooks share the agent's state under its mutex.
 */
#include "RtcpXr.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include <gst/gst.h>

#include "Gst.h"

namespace QamRtc::detail::rtcpxr {
namespace {

constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;
constexpr uint8_t kExtendedReport = 207;
constexpr uint8_t kReferenceTimeBlock = 4;
constexpr uint8_t kDlrrBlock = 5;
// At most 21 items, so a DLRR packet is at most 12 + 12 * 21 = 264 bytes.
constexpr size_t kMaxDlrrItems = 21;
// Seconds from the NTP era (1900) to the Unix one (1970).
constexpr uint64_t kNtpToUnix = 2208988800ULL;

// Big-endian readers; the caller must have checked that the bytes lie inside the buffer.
uint16_t read16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t read32(const uint8_t* p) { return (uint32_t(read16(p)) << 16) | read16(p + 2); }
uint64_t read64(const uint8_t* p) { return (uint64_t(read32(p)) << 32) | read32(p + 4); }

void put16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put32(Bytes& out, uint32_t v)
{
    put16(out, uint16_t(v >> 16));
    put16(out, uint16_t(v));
}

// An XR packet's header: version 2, no padding, the length in words - 1.
Bytes xrHeader(uint32_t ssrc, size_t totalBytes)
{
    // totalBytes must be a multiple of 4: the 20-byte reference-time packet gets a length of 4.
    Bytes out;
    out.reserve(totalBytes);
    out.push_back(0x80);
    out.push_back(kExtendedReport);
    put16(out, uint16_t(totalBytes / 4 - 1));
    put32(out, ssrc);
    return out;
}

// The blocks of one XR packet (header included), up to end.
void readBlocks(const uint8_t* packet, size_t end, Blocks& out)
{
    // The XR packet's own SSRC at bytes 4 to 7; the caller guarantees at least 8 bytes.
    const uint32_t sender = read32(packet + 4);
    size_t offset = 8;
    while (offset + 4 <= end) {
        const uint8_t* block = packet + offset;
        // Block length in words minus one: a field of 2 gives 12 bytes.
        const size_t bytes = (size_t(read16(block + 2)) + 1) * 4;
        // A block reaching past end stops the walk; blocks read before it are kept.
        if (bytes > end - offset)
            return;
        // A 4-byte block header and the 64-bit NTP time; other sizes are skipped.
        if (block[0] == kReferenceTimeBlock && bytes == 12) {
            out.referenceTimes.push_back({ sender, read64(block + 4) });
        } else if (block[0] == kDlrrBlock && (bytes - 4) % 12 == 0) {
            // Each 12-byte item holds the SSRC, the echoed compact time and the delay since.
            for (size_t at = 4; at < bytes; at += 12)
                out.dlrr.push_back({ read32(block + at), read32(block + at + 4), read32(block + at + 8) });
        }
        offset += bytes;
    }
}

}

uint64_t ntpNow()
{
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const uint64_t seconds = uint64_t(us / 1000000) + kNtpToUnix;
    // Microseconds scaled to a 32-bit fraction: 500000 us gives 2^31.
    const uint64_t fraction = (uint64_t(us % 1000000) << 32) / 1000000;
    return (seconds << 32) | fraction;
}

uint32_t compact(uint64_t ntp)
{
    // The middle 32 bits: 16 bits of seconds and 16 of fraction, in units of 1/65536 s.
    return uint32_t(ntp >> 16);
}

Blocks parse(const uint8_t* data, size_t size)
{
    Blocks out;
    if (!data)
        return out;
    size_t offset = 0;
    while (offset + 4 <= size) {
        const uint8_t* packet = data + offset;
        // A packet that is not version 2 ends parsing of the rest of the buffer.
        if ((packet[0] >> 6) != 2)
            break;
        const size_t bytes = (size_t(read16(packet + 2)) + 1) * 4;
        if (bytes > size - offset)
            break;
        if (packet[1] == kExtendedReport && bytes >= 8) {
            size_t end = bytes;
            if (packet[0] & 0x20) {
                // Padding: its count is the last byte, and it cannot reach
                // into the header.
                const uint8_t padding = packet[bytes - 1];
                // With 16 bytes, at most 8 can be padding; zero or more ends parsing.
                if (padding == 0 || padding > bytes - 8)
                    break;
                end -= padding;
            }
            readBlocks(packet, end, out);
        }
        offset += bytes;
    }
    return out;
}

std::optional<uint32_t> senderOf(const uint8_t* data, size_t size)
{
    // Only the buffer's first packet is checked; its SSRC names the sender of the whole compound.
    if (!data || size < 8 || (data[0] >> 6) != 2 || (data[1] != kSenderReport && data[1] != kReceiverReport))
        return std::nullopt;
    const size_t bytes = (size_t(read16(data + 2)) + 1) * 4;
    if (bytes > size)
        return std::nullopt;
    return read32(data + 4);
}

Bytes referenceTimePacket(uint32_t ssrc, uint64_t ntp)
{
    Bytes out = xrHeader(ssrc, 20);
    out.push_back(kReferenceTimeBlock);
    out.push_back(0);
    // Two words after the header: the 8-byte NTP time.
    put16(out, 2);
    put32(out, uint32_t(ntp >> 32));
    put32(out, uint32_t(ntp));
    return out;
}

Bytes dlrrPacket(uint32_t ssrc, const std::vector<DlrrItem>& items)
{
    // Items beyond 21 are dropped; none gives an empty result, so no packet.
    const size_t n = std::min(items.size(), kMaxDlrrItems);
    if (n == 0)
        return {};
    Bytes out = xrHeader(ssrc, 12 + 12 * n);
    out.push_back(kDlrrBlock);
    out.push_back(0);
    // Three words per item.
    put16(out, uint16_t(3 * n));
    for (size_t i = 0; i < n; ++i) {
        put32(out, items[i].ssrc);
        put32(out, items[i].lastRr);
        put32(out, items[i].delay);
    }
    return out;
}

double roundTripMs(const DlrrItem& item, uint32_t now)
{
    // Zero means no reference time was heard, so there is nothing to measure.
    if (item.lastRr == 0)
        return -1;
    // Modulo 2^32: the compact clock wraps every 18 hours.
    const uint32_t elapsed = now - item.lastRr;
    // A delay longer than the elapsed time would give a negative trip.
    if (item.delay > elapsed)
        return -1;
    // Compact units are 1/65536 s: elapsed minus delay of 6554 gives about 100 ms.
    const double ms = double(elapsed - item.delay) * 1000.0 / 65536.0;
    return ms > kMaxRoundTripMs ? -1 : ms;
}

// ---- the agent --------------------------------------------------------------

namespace {
// Sources remembered on each side: a session has one per stream it sends
// and one that only receives.
constexpr size_t kKeep = 8;

// Puts value last in list, in place of the entry that is the same source or,
// when the list is full, of the oldest one.
template <typename T, typename Same>
void keepNewest(std::vector<T>& list, T value, Same same)
{
    // A replaced entry moves to the end, so the list stays ordered oldest first.
    auto it = std::find_if(list.begin(), list.end(), same);
    if (it != list.end())
        list.erase(it);
    else if (list.size() == kKeep)
        list.erase(list.begin());
    list.push_back(std::move(value));
}
}

// Shared by the sending and receiving hooks; every access holds mutex.
struct XrAgent::State {
    Role role;
    mutable std::mutex mutex;
    // Starts true; setAnswering can stop the DLRR echoes while reference times still go out.
    bool answering = true;
    // Our SSRCs that sent a reference time, newest last.
    std::vector<uint32_t> asked;
    // The peer's reference times: their source, echoed time, arrival.
    struct Heard {
        uint32_t ssrc;
        uint32_t lastRr;
        // Our compact clock when the reference time arrived, for the delay echoed back.
        uint32_t arrived;
    };
    std::vector<Heard> heard;
    int referenceTimes = 0;
    // -1 until an echo gives a valid trip; later invalid ones keep the last value.
    double roundTrip = -1;
};

XrAgent::XrAgent(Role role)
    : m_state(std::make_unique<State>())
{
    m_state->role = role;
}

XrAgent::~XrAgent() = default;

// Read under the same mutex the RTCP hooks take.
double XrAgent::roundTripMs() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->roundTrip;
}

int XrAgent::referenceTimesReceived() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->referenceTimes;
}

void XrAgent::setAnswering(bool on)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->answering = on;
}

// Returns nothing unless the compound opens with a sender or receiver report; otherwise the DLRR
// packet (when answering) comes first, then the reference time.
Bytes XrAgent::outgoing(const uint8_t* data, size_t size, uint64_t ntp)
{
    const std::optional<uint32_t> sender = senderOf(data, size);
    if (!sender)
        return {};
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    Bytes out;
    if (s.role.answer && s.answering) {
        std::vector<DlrrItem> items;
        for (const State::Heard& h : s.heard)
            items.push_back({ h.ssrc, h.lastRr, compact(ntp) - h.arrived });
        out = dlrrPacket(*sender, items);
    }
    if (s.role.ask) {
        // The sender's SSRC is remembered so that only echoes of it count as our round trip.
        keepNewest(s.asked, *sender, [&](uint32_t ssrc) { return ssrc == *sender; });
        const Bytes rrt = referenceTimePacket(*sender, ntp);
        out.insert(out.end(), rrt.begin(), rrt.end());
    }
    return out;
}

void XrAgent::incoming(const uint8_t* data, size_t size, uint64_t ntp)
{
    const Blocks blocks = parse(data, size);
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const ReferenceTime& t : blocks.referenceTimes) {
        // Counts every reference time block, including repeats from one source.
        ++s.referenceTimes;
        keepNewest(s.heard, State::Heard { t.ssrc, compact(t.ntp), compact(ntp) },
                   [&](const State::Heard& h) { return h.ssrc == t.ssrc; });
    }
    // Only an asking side uses the echoes.
    if (!s.role.ask)
        return;
    for (const DlrrItem& item : blocks.dlrr) {
        // Only answers to what this side asked: another receiver's echo
        // times someone else's path.
        if (std::find(s.asked.begin(), s.asked.end(), item.ssrc) == s.asked.end())
            continue;
        const double ms = rtcpxr::roundTripMs(item, compact(ntp));
        if (ms >= 0)
            s.roundTrip = ms;
    }
}

// ---- the hooks in webrtcbin's RTP sessions -----------------------------------

namespace {

using AgentPtr = std::shared_ptr<XrAgent>;
// Each signal connection owns its own heap copy of the shared pointer, released with the closure,
// so the agent lives as long as any hook.
AgentPtr& heldAgent(gpointer p) { return *static_cast<AgentPtr*>(p); }
void releaseAgent(gpointer p, GClosure*) { delete static_cast<AgentPtr*>(p); }

// A compound packet leaves: what the agent adds goes at its end, as long as
// it stays within a packet the path carries whole.
gboolean onSendingRtcp(GObject*, GstBuffer* buffer, gboolean, gpointer data)
{
    // Compounds growing past 1200 bytes are left as they are.
    constexpr size_t kMaxCompound = 1200;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return FALSE;
    const Bytes extra = heldAgent(data)->outgoing(map.data, map.size, ntpNow());
    const size_t size = map.size;
    // Unmapped before appending, since the buffer's memory list changes.
    gst_buffer_unmap(buffer, &map);
    if (extra.empty() || size + extra.size() > kMaxCompound || !gst_buffer_is_writable(buffer))
        return FALSE;
    // A copy owned by the new memory and freed with g_free.
    gpointer bytes = g_memdup2(extra.data(), extra.size());
    gst_buffer_append_memory(buffer,
                             gst_memory_new_wrapped(GstMemoryFlags(0), bytes, extra.size(), 0, extra.size(), bytes, g_free));
    return FALSE; // an early packet is sent or not as the session decides
}

void onReceivingRtcp(GObject*, GstBuffer* buffer, gpointer data)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    heldAgent(data)->incoming(map.data, map.size, ntpNow());
    gst_buffer_unmap(buffer, &map);
}

void hookSession(GstElement* rtpbin, GstPad* pad, const AgentPtr& agent)
{
    guint id = 0;
    gchar* name = gst_pad_get_name(pad);
    // Only the session's RTCP send pad names its session id.
    const bool rtcpOut = sscanf(name, "send_rtcp_src_%u", &id) == 1;
    g_free(name);
    if (!rtcpOut)
        return;
    GObject* session = nullptr;
    // The returned session holds a reference, dropped at the end.
    g_signal_emit_by_name(rtpbin, "get-internal-session", id, &session);
    if (!session)
        return;
    // The pad may be seen twice (added while the present ones are walked).
    static std::mutex hooking;
    std::lock_guard<std::mutex> lock(hooking);
    // A marker on the session keeps a second sighting of the pad from connecting the hooks twice.
    if (!g_object_get_data(session, "qamrtc-rtcp-xr")) {
        g_object_set_data(session, "qamrtc-rtcp-xr", GINT_TO_POINTER(1));
        g_signal_connect_data(session, "on-sending-rtcp", G_CALLBACK(onSendingRtcp), new AgentPtr(agent),
                              releaseAgent, GConnectFlags(0));
        g_signal_connect_data(session, "on-receiving-rtcp", G_CALLBACK(onReceivingRtcp), new AgentPtr(agent),
                              releaseAgent, GConnectFlags(0));
    }
    g_object_unref(session);
}

}

// Hooks every RTCP send pad watchRtpbinPads reports; the lambda also holds the agent.
std::shared_ptr<XrAgent> XrAgent::attach(GstElement* webrtc, Role role)
{
    auto agent = std::make_shared<XrAgent>(role);
    watchRtpbinPads(webrtc, [agent](GstElement* rtpbin, GstPad* pad) { hookSession(rtpbin, pad, agent); });
    return agent;
}

}
