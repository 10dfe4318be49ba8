#pragma once
// Turning webrtcbin's statistics into the module's network report.
#include <cstdint>
#include <string>

#include <gst/gst.h>

#include "QamRtc/RTCNetworkReport.h"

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

// The totals of every inbound stream of a "get-stats" reply (frame counts
// left at zero).
StatsSample readStats(const GstStructure* stats);

// The report over the interval between two samples, seconds long.
RTCNetworkReport makeReport(const StatsSample& before, const StatsSample& now, double seconds);

}
