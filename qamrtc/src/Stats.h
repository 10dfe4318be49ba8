#pragma once
// Turning webrtcbin's statistics into the module's network report.
#include <cstdint>
#include <string>

#include <gst/gst.h>

#include "MediaEngine.h"
#include "QamRtc/RTCNetworkReport.h"

namespace QamRtc::detail {

// The totals of every inbound stream of a "get-stats" reply (frame counts
// left at zero).
StatsSample readStats(const GstStructure* stats);

// The report over the interval between two samples, seconds long.
RTCNetworkReport makeReport(const StatsSample& before, const StatsSample& now, double seconds);

}
