/*
 * Folds webrtcbin's "get-stats" structure into one StatsSample of inbound totals plus a round
 * trip, then turns two such samples into a report for the interval between them. readStats only
 * sums and picks values. makeReport takes differences and clamps each one at zero, so a counter
 * that went backwards gives zero rather than a negative rate.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace QamRtc::detail {
namespace {

// A numeric field of any integer or floating type, or fallback.
double number(const GstStructure* s, const char* field, double fallback = 0)
{
    // g_value_transform converts integer, unsigned and floating values to double; a field whose
    // type it cannot convert keeps the fallback.
    const GValue* v = gst_structure_get_value(s, field);
    if (!v)
        return fallback;
    GValue d = G_VALUE_INIT;
    g_value_init(&d, G_TYPE_DOUBLE);
    double out = fallback;
    if (g_value_transform(v, &d))
        out = g_value_get_double(&d);
    g_value_unset(&d);
    return out;
}

int64_t count(const GstStructure* s, const char* field)
{
    // A negative value reads as 0 and any fraction is truncated, e.g. 12.9 becomes 12.
    return static_cast<int64_t>(std::max(0.0, number(s, field)));
}

int32_t perSecond(int64_t delta, double seconds)
{
    // A negative delta counts as 0. A zero interval gives 0 rather than a division by zero.
    // Example: 45 frames over 1.5 s gives 30.
    return seconds > 0 ? static_cast<int32_t>(std::lround(std::max<int64_t>(0, delta) / seconds)) : 0;
}

}

StatsSample readStats(const GstStructure* stats)
{
    StatsSample out;
    if (!stats)
        return out;
    const int n = gst_structure_n_fields(stats);
    for (int i = 0; i < n; ++i) {
        const GValue* v = gst_structure_get_value(stats, gst_structure_nth_field_name(stats, i));
        if (!v || !GST_VALUE_HOLDS_STRUCTURE(v))
            continue;
        const GstStructure* s = gst_value_get_structure(v);
        GstWebRTCStatsType type = GstWebRTCStatsType(0);
        // An entry whose "type" enum cannot be read is skipped, like any field that is not a
        // structure.
        if (!gst_structure_get_enum(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, reinterpret_cast<gint*>(&type)))
            continue;
        switch (type) {
        case GST_WEBRTC_STATS_INBOUND_RTP:
            out.bytes += count(s, "bytes-received");
            out.packets += count(s, "packets-received");
            // Read signed, because the value can be negative; the total is clamped only once,
            // after every stream has been summed.
            out.lost += static_cast<int64_t>(number(s, "packets-lost"));
            out.nack += count(s, "nack-count");
            out.fir += count(s, "fir-count");
            out.pli += count(s, "pli-count");
            break;
        case GST_WEBRTC_STATS_REMOTE_OUTBOUND_RTP:
        case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP: {
            const double rtt = number(s, "round-trip-time", -1);
            // Across the remote reports of all streams, the largest round trip is kept.
            if (rtt >= 0)
                out.rttMs = std::max(out.rttMs, rtt * 1000.0);
            break;
        }
        case GST_WEBRTC_STATS_CANDIDATE_PAIR: {
            const double rtt = number(s, "current-round-trip-time", -1);
            // The candidate pair's round trip counts only while no remote-report value has been
            // taken yet; a remote value met later still replaces it through the max above if it is
            // larger.
            if (rtt >= 0 && out.rttMs < 0)
                out.rttMs = rtt * 1000.0;
            break;
        }
        default:
            break;
        }
    }
    out.lost = std::max<int64_t>(0, out.lost);
    return out;
}

RTCNetworkReport makeReport(const StatsSample& before, const StatsSample& now, double seconds)
{
    RTCNetworkReport r;
    r.fps_received = perSecond(now.framesReceived - before.framesReceived, seconds);
    r.fps_decoded = perSecond(now.framesDecoded - before.framesDecoded, seconds);
    r.fps_output = perSecond(now.framesShown - before.framesShown, seconds);
    r.nackCount = static_cast<int32_t>(std::max<int64_t>(0, now.nack - before.nack));
    r.firCount = static_cast<int32_t>(std::max<int64_t>(0, now.fir - before.fir));
    r.pliCount = static_cast<int32_t>(std::max<int64_t>(0, now.pli - before.pli));
    // Loss is taken over the packets expected, e.g. 395 received and 5 lost gives 100*5/400 =
    // 1.25%.
    const int64_t packets = std::max<int64_t>(0, now.packets - before.packets);
    const int64_t lost = std::max<int64_t>(0, now.lost - before.lost);
    // Per cent over the interval, as the window shows it ("Packet Loss:1.25%").
    r.lostRate = packets + lost > 0 ? 100.0 * double(lost) / double(packets + lost) : 0.0;
    // Bytes and packets are the running totals, not the amounts for the interval.
    r.receivedBytes = now.bytes;
    r.receivedPackets = now.packets;
    // Lost over the interval: a loss that is over no longer counts.
    r.packet_loss = lost;
    // kbit/s over the interval.
    r.bitRate = seconds > 0 ? static_cast<int32_t>(std::lround((now.bytes - before.bytes) * 8.0 / 1000.0 / seconds)) : 0;
    // Rounded to whole ms, e.g. 23.6 becomes 24; when no source gave a round trip, the value is
    // kUnknownLatency.
    r.latency = now.rttMs >= 0 ? static_cast<int32_t>(std::lround(now.rttMs)) : kUnknownLatency;
    return r;
}

}
