/*
 * Turns each device id into a live WebRTC video sender for tests. A DeviceScreen holds the name,
 * mark and label that input moves; a FramePainter thread paints it into every raw frame leaving
 * the "screen" identity element, and the pipeline then encodes, packetises and hands the frames to
 * webrtcbin. GstMediaPeer keeps screens, streams and paths in maps under one mutex, keyed by
 * device id. Screens and paths outlive streams, so settings made before a stream starts apply to
 * it. answerOffer and makeOffer build a new stream, while takeAnswer, takeOffer and reoffer act on
 * the stream already in the map.
 */
#include "GstMediaPeer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include <QDateTime>
#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStringList>

#define GST_USE_UNSTABLE_API
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#include <unistd.h>

#include "Gst.h"
#include "Negotiator.h"
#include "RtcpXr.h"
#include "Signalling.h"

namespace StandIn {

using QamRtc::detail::Negotiator;

// ---- the screen -------------------------------------------------------------

DeviceScreen::DeviceScreen(QSize size, QString name)
    : m_size(size)
    , m_name(std::move(name))
    , m_mark(size.width() / 2, size.height() / 2)
{
}

// Parses the text as JSON when it can, else uses it as a bare command. For example, "1 100 5000"
// on a 720x1280 screen moves the mark to (100,1279) with label "down". Coordinates that do not
// parse return false and leave the mark as it was.
bool DeviceScreen::apply(const std::string& frameText)
{
    // The gateway's input frame carries the command as data.cmd; a bare
    // command is taken as it is.
    QString cmd = QString::fromStdString(frameText);
    // Text that is not a JSON object leaves cmd as the raw text. An object with neither data.cmd
    // nor cmd gives an empty code, which falls through to false.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(frameText));
    if (doc.isObject()) {
        const QJsonObject root = doc.object();
        const QJsonValue data = root.value("data");
        cmd = data.isObject() ? data.toObject().value("cmd").toString() : root.value("cmd").toString();
    }
    const QStringList parts = cmd.split(' ');
    const QString code = parts.value(0);
    // Taken only after parsing, since mark and label are read by paint on the painter thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    if ((code == "1" || code == "2" || code == "3") && parts.size() >= 3) {
        bool okX = false;
        bool okY = false;
        const int x = parts[1].toInt(&okX);
        const int y = parts[2].toInt(&okY);
        if (!okX || !okY)
            return false;
        m_mark = QPoint(std::clamp(x, 0, m_size.width() - 1), std::clamp(y, 0, m_size.height() - 1));
        m_label = code == "1" ? "down" : code == "2" ? "move" : "up";
        return true;
    }
    if (code == "6" && parts.size() >= 2) {
        m_label = "key " + parts[1];
        return true;
    }
    if (code == "5") {
        // The device shows that text arrived, not the text.
        m_label = QString("text (%1 chars)").arg(cmd.size() > 2 ? cmd.size() - 2 : 0);
        return true;
    }
    return false;
}

// Copies the state under the lock, then draws without holding it, so input is never blocked by a
// paint. It also records the calling thread's kernel id, which paintingThreads reports.
void DeviceScreen::paint(QImage& frame) const
{
    QString name;
    QPoint mark;
    QString label;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        name = m_name;
        mark = m_mark;
        label = m_label;
        m_painters.insert(static_cast<long>(::gettid()));
    }
    QPainter p(&frame);
    // At least 8 px, otherwise a fortieth of the height: 1280 rows give unit 32 and a top band 96
    // px tall.
    const int unit = std::max(8, frame.height() / 40);
    p.fillRect(QRect(0, 0, frame.width(), unit * 3), QColor(40, 40, 60));
    p.setPen(Qt::white);
    QFont font;
    font.setPixelSize(unit);
    p.setFont(font);
    p.drawText(QRect(unit / 2, 0, frame.width() - unit, unit * 3), Qt::AlignVCenter | Qt::AlignLeft, name);
    p.drawText(QRect(unit / 2, 0, frame.width() - unit, unit * 3), Qt::AlignVCenter | Qt::AlignRight,
               QDateTime::currentDateTime().toString("HH:mm:ss.zzz"));
    if (!label.isEmpty())
        p.drawText(QRect(0, frame.height() - unit * 3, frame.width(), unit * 3), Qt::AlignCenter, label);
    // A 48x48 square centred on the mark; near an edge the part outside the frame is clipped.
    p.fillRect(QRect(mark - QPoint(kMarkHalf, kMarkHalf), QSize(2 * kMarkHalf, 2 * kMarkHalf)), QColor::fromRgb(kMarkRgb));
}

// A snapshot in ascending id order, since it is copied from a std::set.
std::vector<long> DeviceScreen::paintingThreads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<long>(m_painters.begin(), m_painters.end());
}

QPoint DeviceScreen::mark() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mark;
}

// ---- one stream -------------------------------------------------------------

namespace {
using ScreenPtr = std::shared_ptr<DeviceScreen>;

// Paints frames for one probe on a thread of its own, ended with the probe.
// Text painting makes a thread Qt's (a font cache of its own); GStreamer's
// streaming threads return to GLib's pool and may end at any time, even
// while the process's globals are being destroyed at exit. This thread
// ends while the pipeline is torn down instead.
class FramePainter {
public:
    // The thread starts in the initialiser list, so m_thread must stay the last member declared;
    // otherwise loop could run before the mutex and condition variables exist.
    explicit FramePainter(ScreenPtr screen)
        : m_screen(std::move(screen))
        , m_thread([this] { loop(); })
    {
    }
    // Sets m_ending, wakes the loop and joins it. A paint still waiting is released because its
    // wait predicate also accepts m_ending.
    ~FramePainter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    // Paints the frame and returns once it is painted.
    void paint(QImage& frame)
    {
        // The frame lives on the caller's stack, so the caller blocks until the loop clears
        // m_frame; the pointer is never used after paint returns. Once ending, paint returns
        // without painting.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_frame = &frame;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return !m_frame || m_ending; });
    }
    QSize size() const { return m_screen->size(); }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            // The loop holds the mutex while painting, so at most one frame is painted at a time.
            m_wake.wait(lock, [this] { return m_frame || m_ending; });
            if (m_ending)
                break;
            m_screen->paint(*m_frame);
            m_frame = nullptr;
            m_done.notify_all();
        }
        // Wakes any paint still waiting so it sees m_ending and returns.
        m_done.notify_all();
    }

    ScreenPtr m_screen;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    QImage* m_frame = nullptr;
    bool m_ending = false;
    std::thread m_thread;
};

// gst_buffer_make_writable may hand back a copy, so it is stored back into the probe info for
// downstream to receive the painted one. The QImage wraps the mapped memory directly, with a
// stride of width*4; this matches the BGRx caps sourceDescription builds from the same size. If
// mapping fails, the frame passes on unpainted.
GstPadProbeReturn paintScreen(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    auto* painter = static_cast<FramePainter*>(data);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        const QSize size = painter->size();
        QImage frame(map.data, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
        painter->paint(frame);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// Becomes ready when an event of the type has passed downstream through pad
// (at once without a pad).
std::shared_future<void> eventPassed(GstPad* pad, GstEventType type)
{
    // Owned by the probe and deleted through its destroy notify, either once the first matching
    // event removes the probe or when the pad goes away.
    struct Watch {
        GstEventType type;
        std::promise<void> passed;
    };
    auto* watch = new Watch { type, {} };
    std::shared_future<void> result = watch->passed.get_future().share();
    // With no pad, the future is made ready at once, so callers never wait on it.
    if (!pad) {
        watch->passed.set_value();
        delete watch;
        return result;
    }
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            auto* w = static_cast<Watch*>(data);
            // Other events pass untouched; the first matching one sets the promise and removes the
            // probe, so set_value runs only once.
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != w->type)
                return GST_PAD_PROBE_OK;
            w->passed.set_value();
            return GST_PAD_PROBE_REMOVE;
        },
        watch, [](gpointer p) { delete static_cast<Watch*>(p); });
    return result;
}

// Ready when the caps reached webrtcbin's first sink pad: negotiating only
// after them makes the answer the same however quickly the first frame is
// encoded (a fresh process loads its fonts first).
std::shared_future<void> capsArrived(GstElement* webrtc)
{
    // gst_element_get_static_pad returns a new reference, dropped once the probe is attached; the
    // probe stays on the pad.
    GstPad* pad = gst_element_get_static_pad(webrtc, "sink_0");
    std::shared_future<void> result = eventPassed(pad, GST_EVENT_CAPS);
    if (pad)
        gst_object_unref(pad);
    return result;
}

// On a timeout, the negotiation is cancelled and whatever local description exists is returned
// instead of the awaited SDP.
std::string waitFor(std::shared_future<std::string> result, int timeoutMs, Negotiator& negotiator)
{
    if (result.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready)
        return result.get();
    // Out of time: what there is, candidates gathered so far included.
    negotiator.cancel();
    return negotiator.localDescription();
}
}

// Per-device network settings, read from streaming threads, hence the atomics. sent counts the RTP
// buffers dropSome saw while loss was on; received is guarded by mutex.
struct GstMediaPeer::Path {
    std::atomic<int> lossEvery { 0 };
    std::atomic<int> rtcpDelayMs { 0 };
    std::atomic<bool> answersXr { true };
    std::atomic<unsigned> sent { 0 };
    mutable std::mutex mutex;
    std::map<std::string, int> received; // RTP packets from the client by media kind
};

namespace {

using PathPtr = std::shared_ptr<GstMediaPeer::Path>;
// Each probe or signal gets its own heap copy of the shared_ptr, so the Path lives as long as any
// probe that uses it. releasePath frees that copy.
gpointer holdPath(const PathPtr& p) { return new PathPtr(p); }
void releasePath(gpointer p) { delete static_cast<PathPtr*>(p); }
void releasePathClosure(gpointer p, GClosure*) { releasePath(p); }
PathPtr& heldPath(gpointer p) { return *static_cast<PathPtr*>(p); }

// The lossy stretch of the path: RTP dropped before it leaves the device.
GstPadProbeReturn dropSome(GstPad*, GstPadProbeInfo*, gpointer data)
{
    GstMediaPeer::Path& path = *heldPath(data);
    const int every = path.lossEvery;
    // With lossEvery 3, packets 1 and 2 pass, 3 is dropped, 4 and 5 pass, 6 is dropped. The
    // counter only advances while loss is on, because && skips the increment when every is 0.
    return every > 0 && ++path.sent % unsigned(every) == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// The slow stretch: the device's RTCP is held before it goes out, after its
// timing fields were written, as a longer way would hold it.
GstPadProbeReturn holdRtcp(GstPad*, GstPadProbeInfo*, gpointer data)
{
    // Sleeps on the streaming thread of the RTCP pad, so everything behind it leaves later: 50 ms
    // becomes a 50000 µs sleep.
    const int ms = heldPath(data)->rtcpDelayMs;
    if (ms > 0)
        g_usleep(gulong(ms) * 1000);
    return GST_PAD_PROBE_OK;
}

// Runs for each rtpbin pad. Only pads whose name starts with "send_rtcp_src" get the delay; the
// prefix match also covers numbered names.
void watchRtcp(GstPad* pad, const PathPtr& path)
{
    gchar* name = gst_pad_get_name(pad);
    if (g_str_has_prefix(name, "send_rtcp_src"))
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), holdRtcp,
                          holdPath(path), releasePath);
    g_free(name);
}

// The kind comes from the "media" field of the pad's current caps, or is "other" when the pad has
// no caps or the field is absent.
GstPadProbeReturn countFromClient(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    GstMediaPeer::Path& path = *heldPath(data);
    std::string kind = "other";
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        if (const gchar* media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"))
            kind = media;
        gst_caps_unref(caps);
    }
    std::lock_guard<std::mutex> lock(path.mutex);
    path.received[kind]++;
    return GST_PAD_PROBE_OK;
}

// A stream of the client's (camera, microphone): counted and dropped.
void onClientStream(GstElement* webrtc, GstPad* pad, gpointer data)
{
    // Only webrtcbin's src pads carry media from the client; sink pads added to it are ignored.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !sink) {
        if (pipeline)
            gst_object_unref(pipeline);
        return;
    }
    // sync off so buffers are not held to the clock; async off so the sink does not hold the
    // running pipeline in preroll.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), sink);
    // Brings the new sink up to the pipeline's current state; a sink left in NULL would not accept
    // the linked data.
    gst_element_sync_state_with_parent(sink);
    GstPad* in = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countFromClient, holdPath(heldPath(data)), releasePath);
    gst_object_unref(pipeline);
}

}

// Owns one pipeline reference. webrtc is borrowed and stays valid while the pipeline lives. The
// destructor sends the goodbye while the pipeline still runs, stops it, drops the negotiator and
// only then drops the pipeline.
struct GstMediaPeer::Stream {
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    std::unique_ptr<Negotiator> negotiator;
    std::shared_ptr<QamRtc::detail::rtcpxr::XrAgent> xr;

    ~Stream()
    {
        if (!pipeline)
            return;
        sayGoodbye();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        negotiator.reset();
        gst_object_unref(pipeline);
    }

    // Ends the RTP session the way the protocol says: an RTCP BYE, so the
    // client learns at once that the device stopped. The session sends it
    // when its sending side ends; the end of stream that follows on its RTCP
    // side tells when it went out.
    void sayGoodbye()
    {
        // Only over a running connection: before DTLS completes the sending
        // side is held up, and the end of stream would wait for it forever.
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        // The state starts as NEW, so if the property cannot be read the goodbye is skipped.
        g_object_get(webrtc, "connection-state", &state, nullptr);
        if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
            return;
        GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
        if (!rtpbin)
            return;
        GstElement* session = nullptr;
        g_signal_emit_by_name(rtpbin, "get-session", 0u, &session);
        gst_object_unref(rtpbin);
        if (!session)
            return;
        GstPad* rtcp = gst_element_get_static_pad(session, "send_rtcp_src");
        GstPad* rtp = gst_element_get_static_pad(session, "send_rtp_sink");
        if (rtcp && rtp) {
            // The probe is attached before the end of stream is sent, so the event cannot pass
            // unwatched. The wait is capped at one second, so teardown goes on even without it.
            const std::shared_future<void> sent = eventPassed(rtcp, GST_EVENT_EOS);
            gst_pad_send_event(rtp, gst_event_new_eos());
            sent.wait_for(std::chrono::milliseconds(1000));
        }
        if (rtcp)
            gst_object_unref(rtcp);
        if (rtp)
            gst_object_unref(rtp);
        gst_object_unref(session);
    }

    // Runs a negotiation step and waits for its SDP.
    template <typename Step>
    std::string negotiate(int timeoutMs, Step step)
    {
        // Shared so the handler can still set the value after negotiate has returned on a timeout.
        auto promise = std::make_shared<std::promise<std::string>>();
        std::shared_future<std::string> result = promise->get_future().share();
        step([promise](std::string sdp) { promise->set_value(std::move(sdp)); });
        // Blocks the calling thread for up to timeoutMs.
        return waitFor(result, timeoutMs, *negotiator);
    }
};

GstMediaPeer::GstMediaPeer()
    : GstMediaPeer(Options {})
{
}

GstMediaPeer::GstMediaPeer(Options options)
    : m_options(std::move(options))
{
    // Runs before any GStreamer call the peer makes.
    QamRtc::detail::ensureGst();
}

// Streams are swapped out under the lock and destroyed when the local map goes out of scope,
// outside the lock, because each Stream's destructor may wait up to a second for its goodbye.
GstMediaPeer::~GstMediaPeer()
{
    std::map<std::string, std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        streams.swap(m_streams);
    }
}

std::shared_ptr<DeviceScreen> GstMediaPeer::screen(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Created on first use, named by the device id.
    auto& s = m_screens[deviceId];
    if (!s)
        s = std::make_shared<DeviceScreen>(m_options.size, QString::fromStdString(deviceId));
    return s;
}

void GstMediaPeer::setDeviceName(const std::string& deviceId, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the screen, which resets its mark and label. A running stream's FramePainter holds
    // the old screen, so the new name shows in streams started afterwards.
    m_screens[deviceId] = std::make_shared<DeviceScreen>(m_options.size, QString::fromStdString(name));
}

bool GstMediaPeer::streaming(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_streams.count(deviceId) > 0;
}

std::string GstMediaPeer::sourceDescription(QSize size, int fps)
{
    // With 720x1280 at 30 fps this ends in "width=720,height=1280,framerate=30/1 ! identity
    // name=screen"; the identity element exists to carry the paint probe.
    return "videotestsrc is-live=true pattern=solid-color foreground-color=0xff1c2a38 ! video/x-raw,format=BGRx,width="
        + std::to_string(size.width()) + ",height=" + std::to_string(size.height()) + ",framerate=" + std::to_string(fps)
        + "/1 ! identity name=screen";
}

std::string GstMediaPeer::encoderDescription(const std::string& codec, int fps)
{
    // key-int-max and keyframe-max-dist equal fps, so a keyframe comes at least once a second.
    // Both encoders aim at 4 Mbit/s: x264enc counts kbit/s, vp8enc bit/s.
    if (codec == "H264")
        return "x264enc tune=zerolatency speed-preset=ultrafast bitrate=4000 key-int-max=" + std::to_string(fps)
            + " ! video/x-h264,profile=constrained-baseline";
    return "vp8enc deadline=1 cpu-used=8 error-resilient=partitions target-bitrate=4000000 keyframe-max-dist="
        + std::to_string(fps);
}

void GstMediaPeer::paintFrames(GstElement* pipeline, std::shared_ptr<DeviceScreen> screen)
{
    // Does nothing if the pipeline has no element named "screen".
    GstElement* painter = gst_bin_get_by_name(GST_BIN(pipeline), "screen");
    if (!painter)
        return;
    GstPad* pad = gst_element_get_static_pad(painter, "src");
    // The FramePainter belongs to the probe and is deleted with it as the pipeline is torn down,
    // which joins its thread.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, paintScreen, new FramePainter(std::move(screen)),
                      [](gpointer p) { delete static_cast<FramePainter*>(p); });
    gst_object_unref(pad);
    gst_object_unref(painter);
}

std::shared_ptr<GstMediaPeer::Stream> GstMediaPeer::startStream(const std::string& deviceId, const std::string& codec,
                                                                int payload)
{
    // Tears down any running stream first, including its goodbye, before the new pipeline is
    // built.
    stop(deviceId); // one stream per device: a new session replaces the old
    const bool h264 = codec == "H264";
    const std::string description = sourceDescription(m_options.size, m_options.fps) + " ! videoconvert ! "
        + encoderDescription(codec, m_options.fps) + " ! " + (h264 ? "rtph264pay config-interval=-1 aggregate-mode=zero-latency" : "rtpvp8pay")
        + " pt=" + std::to_string(payload)
        // webrtcbin matches an offer's H.264 profile and level as text: the
        // encoder's constrained baseline (42c01f) is named as the clients
        // offer it (42e01f), the same profile for any decoder.
        + (h264 ? " ! capssetter caps=\"application/x-rtp,profile-level-id=(string)42e01f\"" : "")
        + " ! application/x-rtp,media=video,clock-rate=90000,encoding-name=" + codec
        + ",payload=" + std::to_string(payload) + " ! webrtcbin name=webrtc bundle-policy=max-bundle latency=40";
    GError* error = nullptr;
    // gst_parse_launch can return a pipeline together with an error; any error counts as failure
    // here.
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return nullptr;
    }
    auto stream = std::make_shared<Stream>();
    stream->pipeline = pipeline;
    stream->webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
    // Only the reference from gst_bin_get_by_name is dropped; the pipeline keeps the element alive
    // as long as Stream holds the pipeline.
    gst_object_unref(stream->webrtc); // the pipeline keeps it
    stream->negotiator = std::make_unique<Negotiator>(stream->webrtc);

    paintFrames(pipeline, screen(deviceId));

    const PathPtr lane = path(deviceId);
    // Probes the RTP from the payloader before webrtcbin, so dropped packets are never sent and
    // never get a sequence gap filled.
    if (GstPad* rtp = gst_element_get_static_pad(stream->webrtc, "sink_0")) {
        gst_pad_add_probe(rtp, GST_PAD_PROBE_TYPE_BUFFER, dropSome, holdPath(lane), releasePath);
        gst_object_unref(rtp);
    }
    QamRtc::detail::watchRtpbinPads(stream->webrtc, [lane](GstElement*, GstPad* pad) { watchRtcp(pad, lane); });
    // The device answers the client's reference times as a sender does.
    stream->xr = QamRtc::detail::rtcpxr::XrAgent::attach(stream->webrtc, { /*ask*/ false, /*answer*/ true });
    // Picks up a setting made before the stream existed; setRtcpAnswers updates it later.
    stream->xr->setAnswering(lane->answersXr);
    // The signal handler holds its own Path copy, released through the closure notify when the
    // handler goes.
    g_signal_connect_data(stream->webrtc, "pad-added", G_CALLBACK(onClientStream), holdPath(lane),
                          releasePathClosure, GConnectFlags(0));

    // The device only sends.
    GArray* transceivers = nullptr;
    // All transceivers are set to send-only before any negotiation runs.
    g_signal_emit_by_name(stream->webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i)
        g_object_set(g_array_index(transceivers, GstWebRTCRTPTransceiver*, i), "direction",
                     GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    if (transceivers)
        g_array_unref(transceivers);

    // Attached before PLAYING so the first caps event cannot pass before it is watched.
    const std::shared_future<void> caps = capsArrived(stream->webrtc);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return nullptr;
    // The result is ignored: after a timeout negotiation goes ahead anyway.
    caps.wait_for(std::chrono::milliseconds(m_options.timeoutMs));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored only once the pipeline runs, so streaming() becomes true only then.
    m_streams[deviceId] = stream;
    return stream;
}

std::string GstMediaPeer::answerOffer(const std::string& deviceId, const std::string& offerSdp)
{
    // Whatever the client offers first among what this machine encodes.
    const bool x264 = QamRtc::detail::hasElement("x264enc");
    // H.264 is tried only when x264enc is installed; a negative payload means the offer lacks that
    // codec. If VP8 is missing too, no stream is started and "" is returned.
    int payload = x264 ? QamRtc::detail::payloadFor(offerSdp, "video", "H264") : -1;
    std::string codec = "H264";
    if (payload < 0) {
        payload = QamRtc::detail::payloadFor(offerSdp, "video", "VP8");
        codec = "VP8";
    }
    if (payload < 0)
        return {};
    auto stream = startStream(deviceId, codec, payload);
    if (!stream)
        return {};
    return stream->negotiate(m_options.timeoutMs, [&](Negotiator::SdpHandler done) {
        stream->negotiator->answerOffer(offerSdp, std::move(done));
    });
}

std::string GstMediaPeer::makeOffer(const std::string& deviceId)
{
    // VP8 when the options ask for it or x264enc is missing, otherwise H.264.
    const std::string codec = m_options.codec == "VP8" || !QamRtc::detail::hasElement("x264enc") ? "VP8" : "H264";
    // Offers always use payload type 96.
    auto stream = startStream(deviceId, codec, 96);
    if (!stream)
        return {};
    return stream->negotiate(m_options.timeoutMs,
                             [&](Negotiator::SdpHandler done) { stream->negotiator->createOffer(std::move(done)); });
}

void GstMediaPeer::takeAnswer(const std::string& deviceId, const std::string& text)
{
    const std::shared_ptr<Stream> stream = streamOf(deviceId);
    const std::string sdp = QamRtc::detail::sdpFromText(text);
    // Ignored when the device has no stream or the text yields no SDP.
    if (stream && !sdp.empty())
        stream->negotiator->setRemoteAnswer(sdp);
}

std::shared_ptr<GstMediaPeer::Stream> GstMediaPeer::streamOf(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_streams.find(deviceId);
    return it == m_streams.end() ? nullptr : it->second;
}

// Answers a renegotiation on the running stream; unlike answerOffer it keeps the pipeline and
// codec and starts nothing.
std::string GstMediaPeer::takeOffer(const std::string& deviceId, const std::string& text)
{
    const std::shared_ptr<Stream> stream = streamOf(deviceId);
    const std::string sdp = QamRtc::detail::sdpFromText(text);
    if (!stream || sdp.empty())
        return {};
    return stream->negotiate(m_options.timeoutMs, [&](Negotiator::SdpHandler done) {
        stream->negotiator->answerOffer(sdp, std::move(done));
    });
}

std::string GstMediaPeer::reoffer(const std::string& deviceId)
{
    const std::shared_ptr<Stream> stream = streamOf(deviceId);
    if (!stream)
        return {};
    return stream->negotiate(m_options.timeoutMs,
                             [&](Negotiator::SdpHandler done) { stream->negotiator->createOffer(std::move(done)); });
}

// Made on first use with the option defaults; a negative default delay becomes 0.
std::shared_ptr<GstMediaPeer::Path> GstMediaPeer::path(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& p = m_paths[deviceId];
    if (!p) {
        p = std::make_shared<Path>();
        p->rtcpDelayMs = std::max(0, m_options.rtcpDelayMs);
        p->answersXr = m_options.answersXr;
    }
    return p;
}

void GstMediaPeer::setLoss(const std::string& deviceId, int everyNth)
{
    // Negative values mean no loss; the probe reads the atomic on every packet, so the change
    // applies from the next one.
    path(deviceId)->lossEvery = std::max(0, everyNth);
}

void GstMediaPeer::setRtcpDelay(const std::string& deviceId, int ms)
{
    path(deviceId)->rtcpDelayMs = std::max(0, ms);
}

void GstMediaPeer::setRtcpAnswers(const std::string& deviceId, bool on)
{
    // Stored for later streams and pushed to the current stream's XrAgent at once.
    path(deviceId)->answersXr = on;
    if (const std::shared_ptr<Stream> stream = streamOf(deviceId); stream && stream->xr)
        stream->xr->setAnswering(on);
}

int GstMediaPeer::referenceTimesReceived(const std::string& deviceId) const
{
    const std::shared_ptr<Stream> stream = streamOf(deviceId);
    // 0 when the device has no stream or no XrAgent.
    return stream && stream->xr ? stream->xr->referenceTimesReceived() : 0;
}

// Looks the path up without creating it, so an unknown device gives 0. Counts are kept per path,
// so they carry over from one stream of the device to the next.
int GstMediaPeer::receivedPackets(const std::string& deviceId, const std::string& kind) const
{
    std::shared_ptr<Path> p;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_paths.find(deviceId);
        if (it == m_paths.end())
            return 0;
        p = it->second;
    }
    std::lock_guard<std::mutex> lock(p->mutex);
    auto it = p->received.find(kind);
    return it == p->received.end() ? 0 : it->second;
}

// ---- capture devices made of test sources -------------------------------------

namespace {

// Each GObject instance and class struct starts with its parent struct, as GType requires.
struct StandInCaptureDevice {
    GstDevice parent;
};
struct StandInCaptureDeviceClass {
    GstDeviceClass parent_class;
};
struct StandInCaptureProvider {
    GstDeviceProvider parent;
};
struct StandInCaptureProviderClass {
    GstDeviceProviderClass parent_class;
};

// Generates the get_type functions and expects the class_init and init functions defined below.
G_DEFINE_TYPE(StandInCaptureDevice, standin_capture_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(StandInCaptureProvider, standin_capture_provider, GST_TYPE_DEVICE_PROVIDER)

GstElement* createCaptureElement(GstDevice* device, const gchar* name)
{
    // A video test source for devices of class "Video/Source", an audio test source otherwise;
    // is-live makes them produce at real-time pace.
    const bool camera = gst_device_has_classes(device, "Video/Source");
    GstElement* e = gst_element_factory_make(camera ? "videotestsrc" : "audiotestsrc", name);
    if (e)
        g_object_set(e, "is-live", TRUE, nullptr);
    return e;
}

void standin_capture_device_class_init(StandInCaptureDeviceClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = createCaptureElement;
}

void standin_capture_device_init(StandInCaptureDevice*) { }

GstDevice* captureDevice(const char* name, const char* deviceClass, const char* caps)
{
    GstCaps* c = gst_caps_from_string(caps);
    // The local caps reference is dropped once the device is constructed.
    auto* device = GST_DEVICE(g_object_new(standin_capture_device_get_type(), "display-name", name, "device-class",
                                           deviceClass, "caps", c, nullptr));
    gst_caps_unref(c);
    return device;
}

GList* probeCaptureDevices(GstDeviceProvider*)
{
    GList* devices = nullptr;
    // Each probe returns a new list holding one camera and one microphone.
    devices = g_list_append(devices, captureDevice("Stand-in camera", "Video/Source", "video/x-raw"));
    devices = g_list_append(devices, captureDevice("Stand-in microphone", "Audio/Source", "audio/x-raw"));
    return devices;
}

void standin_capture_provider_class_init(StandInCaptureProviderClass* klass)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = probeCaptureDevices;
    gst_device_provider_class_set_static_metadata(provider, "Stand-in capture devices", "Source/Audio/Video",
                                                  "A camera and a microphone made of test sources", "taldrix");
}

void standin_capture_provider_init(StandInCaptureProvider*) { }

gboolean registerCaptureProvider(GstPlugin* plugin)
{
    // Primary rank, under the name "standincaptureprovider".
    return gst_device_provider_register(plugin, "standincaptureprovider", GST_RANK_PRIMARY,
                                        standin_capture_provider_get_type());
}

}

void GstMediaPeer::installTestCaptureDevices()
{
    static std::once_flag once;
    // Registers the static plugin at most once per process, whichever thread calls first.
    std::call_once(once, [] {
        QamRtc::detail::ensureGst();
        gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "standincapture",
                                   "Capture devices made of test sources", registerCaptureProvider, "1.0", "LGPL",
                                   "taldrix", "taldrix", "https://localhost/");
    });
}

void GstMediaPeer::takeInput(const std::string& deviceId, const std::string& frameText)
{
    // The result of apply is dropped; the screen is created if the device has none yet.
    screen(deviceId)->apply(frameText);
}

void GstMediaPeer::stop(const std::string& deviceId)
{
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_streams.find(deviceId);
        if (it == m_streams.end())
            return;
        // Removed under the lock; the Stream is destroyed when the last shared_ptr goes, here at
        // the end of the function unless another caller still holds it.
        stream = std::move(it->second);
        m_streams.erase(it);
    }
    // Torn down outside the lock: it waits for the goodbye to go out.
}

}
