#pragma once
#include <cstdint>
#include <string>

#include <QMetaType>

namespace QamRtc {

// The latency of a report that has no round-trip time to tell.
inline constexpr int32_t kUnknownLatency = -1;

// Statistics of one media session over an interval. The module fills it and
// hands it over by value; the client writes it as JSON (member names are the
// wire keys, "navtive" spelling included).
struct RTCNetworkReport {
    int64_t create_time = 0;
    int64_t timestamp = 0;
    // Round-trip time in ms; kUnknownLatency while no round trip was measured.
    int32_t latency = 0;
    std::string quality;
    std::string region;
    int32_t fps_received = 0;
    int32_t fps_decoded = 0;
    int32_t fps_output = 0;
    int32_t nackCount = 0;
    int32_t firCount = 0;
    int32_t pliCount = 0;
    double lostRate = 0.0; // per cent of the packets lost over the interval
    int64_t receivedBytes = 0;
    int64_t receivedPackets = 0;
    int32_t bitRate = 0;
    // The server expects this exact text for the desktop client.
    std::string navtive_type = "Windows PC";
    std::string navtive_decoder;
    int64_t packet_loss = 0;
    std::string user_id;
    std::string game_code;
    int32_t platform = 0;
};

}

Q_DECLARE_METATYPE(QamRtc::RTCNetworkReport)
