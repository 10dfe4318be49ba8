// Glass to glass on loopback: a tap applied to a device's screen until its
// mark is seen in a decoded frame, through WebRTC (the stand-in's sender and
// the media module's receiving session) against the same frames through the
// same encoder and decoder alone, in the same run. 720x1280 at 30 fps.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "GstMediaPeer.h"
#include "Gst.h"
#include "RecvSession.h"

namespace {

using Clock = std::chrono::steady_clock;
const QSize kSize(720, 1280);
constexpr int kFps = 30;
// Taps alternate between two points, so a mark left at the previous point never ends the wait for
// the next tap.
const QPoint kTaps[2] = { QPoint(120, 300), QPoint(600, 1000) };

// Waits for the mark at the current target in whatever frames arrive.
struct Probe {
    std::mutex mutex;
    std::condition_variable seen;
    QPoint target;
    bool waiting = false;
    Clock::time_point sent;
    std::vector<double> ms;

    // BGRx bytes come in blue, green, red order; a strongly red pixel ends the wait and records
    // the milliseconds since sent. Frames that arrive while no tap waits, or whose size puts the
    // target outside them, are ignored, so each tap records at most one time.
    void frame(const uchar* bgrx, int stride, int width, int height)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!waiting || target.x() >= width || target.y() >= height)
            return;
        // For (120, 300) with stride 2880 the offset is 300 * 2880 + 120 * 4 = 864480.
        const uchar* px = bgrx + target.y() * stride + target.x() * 4;
        if (px[2] > 180 && px[1] < 90 && px[0] < 90) {
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            waiting = false;
            seen.notify_all();
        }
    }
};

// Taps alternately on two points; each tap waits for its mark (2 s at most),
// then a little more so taps fall anywhere within a frame interval. The
// first taps only warm the pipeline up (encoder start, first key frame).
constexpr int kWarmUpTaps = 5;
// Returns how many measured taps got no mark within 2 s.
int runTaps(QApplication& app, Probe& probe, int taps, const std::function<void(QPoint)>& tap)
{
    int missed = 0;
    for (int i = 0; i < taps + kWarmUpTaps; ++i) {
        // The first measured tap discards whatever the warm-up taps recorded or missed.
        if (i == kWarmUpTaps) {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.ms.clear();
            missed = 0;
        }
        const QPoint p = kTaps[i % 2];
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.target = p;
            probe.waiting = true;
            probe.sent = Clock::now();
        }
        tap(p);
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        // Pumps Qt events for callbacks delivered through the event loop, then waits up to 1 ms on
        // the condition for frames from other threads; past 2 s the tap counts as missed and
        // waiting is cleared, so late frames are ignored.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(probe.mutex);
                if (!probe.waiting)
                    break;
            }
            if (Clock::now() > deadline) {
                std::lock_guard<std::mutex> lock(probe.mutex);
                probe.waiting = false;
                ++missed;
                break;
            }
            app.processEvents(QEventLoop::AllEvents, 2);
            std::unique_lock<std::mutex> lock(probe.mutex);
            probe.seen.wait_for(lock, std::chrono::milliseconds(1), [&] { return !probe.waiting; });
        }
        // 7919 % 37 is 1, so the pause is 40 + i % 37 ms, from 40 to 76 ms, which spreads the taps
        // over more than one 33 ms frame interval at 30 fps; tap 5 waits 45 ms.
        const auto pause = Clock::now() + std::chrono::milliseconds(40 + (i * 7919) % 37);
        while (Clock::now() < pause)
            app.processEvents(QEventLoop::AllEvents, 5);
    }
    return missed;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank, index ceil(p * n) - 1: with 120 values, p = 0.99 gives index 118 and p = 0.5
    // gives 59.
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * v.size())) - 1);
    return v[i];
}

// The same text goes to the baseline screen and, as input, to the WebRTC peer, so both paths
// receive the identical command.
std::string tapCommand(QPoint p)
{
    return "1 " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " 0";
}

// The stride is taken as width * 4 because the caps fix BGRx at 720 pixels. It returns GST_FLOW_OK
// even when there is no sample, so the flow goes on.
GstFlowReturn onBaselineSample(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        static_cast<Probe*>(data)->frame(map.data, kSize.width() * 4, kSize.width(), kSize.height());
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The device's frames through its encoder and straight into the decoder the
// module uses, no network.
int baseline(QApplication& app, Probe& probe, int taps)
{
    auto screen = std::make_shared<StandIn::DeviceScreen>(kSize, "baseline");
    // sync=false hands frames over as soon as they are decoded rather than at their timestamps,
    // and max-buffers=1 drop=true keeps only the newest, so the probe is not fed a backlog.
    const std::string description = StandIn::GstMediaPeer::sourceDescription(kSize, kFps) + " ! videoconvert ! "
        + StandIn::GstMediaPeer::encoderDescription("H264", kFps)
        + " ! h264parse ! avdec_h264 thread-type=slice ! videoconvert ! video/x-raw,format=BGRx"
          " ! appsink name=out sync=false max-buffers=1 drop=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A parse error ends the baseline with -1, which main reports as a pipeline that did not run.
    if (error) {
        std::fprintf(stderr, "baseline pipeline: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    StandIn::GstMediaPeer::paintFrames(pipeline, screen);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onBaselineSample;
    // Callbacks are set before the pipeline plays, so the first frames already reach the probe;
    // the reference from gst_bin_get_by_name is released at once, and the pipeline keeps its own.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &probe, nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const int missed = runTaps(app, probe, taps, [&](QPoint p) { screen->apply(tapCommand(p)); });
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return missed;
}

// A stand-in device streaming to the module's receiving session.
int webrtc(QApplication& app, Probe& probe, int taps)
{
    StandIn::GstMediaPeer::Options options;
    options.size = kSize;
    options.fps = kFps;
    StandIn::GstMediaPeer peer(options);
    QObject context;
    QamRtc::detail::RecvSession* session = nullptr;
    bool first = false;
    QamRtc::detail::RecvSession::Events events;
    // session is assigned right after construction and before start, so the callback always has
    // it; first records that a decoded frame arrived.
    events.frame = [&] {
        const QImage frame = session->takeFrame();
        if (frame.isNull())
            return;
        first = true;
        probe.frame(frame.constBits(), frame.bytesPerLine(), frame.width(), frame.height());
    };
    QamRtc::detail::RecvSession s(&context, events);
    session = &s;
    // Shown at the picture's own size, as a view of that size would.
    s.setShown(true);
    if (!s.start())
        return -1;
    std::string offer;
    s.offer([&](std::string sdp) { offer = sdp; });
    // Offer and first frame share one deadline: 5 s for the offer, and up to 10 s in all for the
    // first frame.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (offer.empty() && Clock::now() < deadline)
        app.processEvents(QEventLoop::AllEvents, 5);
    const std::string answer = peer.answerOffer("bench", offer);
    if (answer.empty() || !s.setRemoteAnswer(answer))
        return -1;
    while (!first && Clock::now() < deadline + std::chrono::seconds(5))
        app.processEvents(QEventLoop::AllEvents, 5);
    if (!first)
        return -1;
    return runTaps(app, probe, taps, [&](QPoint p) { peer.takeInput("bench", tapCommand(p)); });
}

}

int main(int argc, char** argv)
{
    // Uses the offscreen platform, unless the environment names one, so QApplication starts
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!QamRtc::detail::ensureGst() || !QamRtc::detail::hasElement("x264enc") || !QamRtc::detail::hasElement("avdec_h264")) {
        std::fprintf(stderr, "bench_media: GStreamer with x264enc and avdec_h264 is needed\n");
        return 1;
    }
    const int taps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;

    Probe base;
    const int baseMissed = baseline(app, base, taps);
    Probe rtc;
    const int rtcMissed = webrtc(app, rtc, taps);
    // A -1 from either side, or no measured time at all, ends the run with 1 instead of printing
    // ratios.
    if (baseMissed < 0 || rtcMissed < 0 || base.ms.empty() || rtc.ms.empty()) {
        std::fprintf(stderr, "bench_media: a pipeline did not run\n");
        return 1;
    }
    const double b50 = percentile(base.ms, 0.5), b99 = percentile(base.ms, 0.99);
    const double r50 = percentile(rtc.ms, 0.5), r99 = percentile(rtc.ms, 0.99);
    std::printf("glass to glass, %dx%d at %d fps, H.264, %d taps (tap applied -> mark in a decoded frame)\n",
                kSize.width(), kSize.height(), kFps, taps);
    std::printf("  encoder+decoder alone : p50 %7.1f ms  p99 %7.1f ms  (%d missed)\n", b50, b99, baseMissed);
    std::printf("  WebRTC on loopback    : p50 %7.1f ms  p99 %7.1f ms  (%d missed)\n", r50, r99, rtcMissed);
    std::printf("  ratio                 : p50 %.2f  p99 %.2f  (goal: p99 <= 1.5)\n", r50 / b50, r99 / b99);
    return 0;
}
