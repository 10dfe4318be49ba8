#include "RecvSession.h"

#include <atomic>
#include <mutex>

#include <QMetaObject>

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include "AudioDevices.h"
#include "Gst.h"
#include "Module.h"
#include "RtcpXr.h"

namespace QamRtc::detail {

namespace {
// Jitter buffer on a direct path: enough to reorder, short enough for touch.
constexpr unsigned kLatencyMs = 40;

const char* const kVideoCaps =
    "application/x-rtp,media=video,encoding-name=H264,payload=102,clock-rate=90000,"
    "packetization-mode=(string)1,profile-level-id=(string)42e01f,"
    "rtcp-fb-nack=(boolean)true,rtcp-fb-nack-pli=(boolean)true,rtcp-fb-ccm-fir=(boolean)true;"
    "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000,"
    "rtcp-fb-nack=(boolean)true,rtcp-fb-nack-pli=(boolean)true,rtcp-fb-ccm-fir=(boolean)true";
const char* const kAudioCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";
// What the camera and the microphone send: payload numbers of their own, so
// webrtcbin gives them new tracks instead of the received ones.
const char* const kCameraCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=97,clock-rate=90000";
const char* const kMicrophoneCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=112,clock-rate=48000,encoding-params=(string)2";

void warn(const std::string& what)
{
    if (auto log = activeLogger())
        log->warn("rtc session: {}", what);
}

// The certificate's digest as SDP writes it ("AB:CD:..."), for a hash name
// of SDP ("sha-256"); "" for a hash it does not know or text that is not PEM.
std::string certificateDigest(const std::string& pem, const std::string& hash)
{
    GChecksumType type;
    if (g_ascii_strcasecmp(hash.c_str(), "sha-256") == 0)
        type = G_CHECKSUM_SHA256;
    else if (g_ascii_strcasecmp(hash.c_str(), "sha-1") == 0)
        type = G_CHECKSUM_SHA1;
    else if (g_ascii_strcasecmp(hash.c_str(), "sha-384") == 0)
        type = G_CHECKSUM_SHA384;
    else if (g_ascii_strcasecmp(hash.c_str(), "sha-512") == 0)
        type = G_CHECKSUM_SHA512;
    else
        return {};
    // The first certificate's base64 body.
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const auto from = pem.find(begin);
    const auto to = pem.find("-----END CERTIFICATE-----");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return {};
    std::string body;
    for (char c : pem.substr(from + begin.size(), to - from - begin.size()))
        if (!g_ascii_isspace(c))
            body += c;
    gsize size = 0;
    guchar* der = g_base64_decode(body.c_str(), &size);
    GChecksum* sum = g_checksum_new(type);
    g_checksum_update(sum, der, size);
    guint8 digest[64];
    gsize length = sizeof(digest);
    g_checksum_get_digest(sum, digest, &length);
    g_checksum_free(sum);
    g_free(der);
    std::string out;
    char hex[4];
    for (gsize i = 0; i < length; ++i) {
        g_snprintf(hex, sizeof(hex), i ? ":%02X" : "%02X", digest[i]);
        out += hex;
    }
    return out;
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}

// What the GStreamer threads share with the session. Work for the context's
// thread is posted only while the session lives.
struct RecvSession::Link {
    std::mutex mutex;
    QObject* context = nullptr;
    bool alive = true;
    RecvSession::Events events;
    QImage frame;
    bool framePosted = false;
    // The decoder's picture size, and the last one the context heard of.
    QSize pictureSize;
    QSize pictureSizeTold;
    // The size the view shows the picture at (unset: the decoder's), and the
    // filter after the converter that asks for it; null until the video
    // branch exists.
    QSize frameSize;
    GstElement* fit = nullptr; // the pipeline owns it
    // Whether the view can show a picture at all (not hidden or minimised):
    // otherwise decoded frames are dropped before they are converted.
    std::atomic<bool> viewShows { false };
    std::string decoder;
    std::atomic<int64_t> lastFrameMs { -1 };
    std::atomic<int64_t> received { 0 };
    std::atomic<int64_t> decoded { 0 };
    std::atomic<int64_t> shown { 0 };
    // No picture is shown before the peer's certificate matched its SDP.
    std::atomic<bool> verified { false };
    GstElement* audioSink = nullptr; // the pipeline owns it
    GstElement* pipeline = nullptr;
    // Times the round trip with RTCP extended reports, sending or not.
    std::shared_ptr<rtcpxr::XrAgent> xr;

    template <typename F>
    void post(F&& fn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        postLocked(std::forward<F>(fn));
    }

    template <typename F>
    void postLocked(F&& fn)
    {
        if (alive && context)
            QMetaObject::invokeMethod(context, std::forward<F>(fn), Qt::QueuedConnection);
    }

    // The converter's output caps for the size wanted. Under the mutex.
    void applyFrameSizeLocked()
    {
        if (!fit)
            return;
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        if (frameSize.isValid() && !frameSize.isEmpty())
            gst_caps_set_simple(caps, "width", G_TYPE_INT, frameSize.width(), "height", G_TYPE_INT,
                                frameSize.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        g_object_set(fit, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }

    // Tells the context that a frame or a new picture size waits, once
    // until it takes them. Under the mutex.
    void announceLocked(const std::shared_ptr<Link>& self)
    {
        if (framePosted)
            return;
        framePosted = true;
        // One hand-over at a time: the GUI takes the newest frame, older ones
        // are simply replaced.
        postLocked([self] {
            if (self->events.frame)
                self->events.frame();
        });
    }
};

namespace {

using LinkPtr = std::shared_ptr<RecvSession::Link>;
gpointer hold(const LinkPtr& l) { return new LinkPtr(l); }
void release(gpointer p) { delete static_cast<LinkPtr*>(p); }
void releaseClosure(gpointer p, GClosure*) { release(p); }
LinkPtr& held(gpointer p) { return *static_cast<LinkPtr*>(p); }

// A mapped frame, unmapped and released with the last picture over it.
struct MappedFrame {
    GstSample* sample = nullptr;
    GstVideoFrame frame;
};

void releaseFrame(void* data)
{
    auto* mapped = static_cast<MappedFrame*>(data);
    gst_video_frame_unmap(&mapped->frame);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

GstFlowReturn onSample(GstAppSink* sink, gpointer data)
{
    LinkPtr& link = held(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    auto* mapped = new MappedFrame;
    mapped->sample = sample;
    if (!link->verified || !buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        || !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return GST_FLOW_OK;
    }
    // BGRx in memory is QImage's RGB32 on little-endian machines. The picture
    // lies over the mapped buffer itself: no copy, and the buffer goes back
    // to its pool when the last picture over it is dropped.
    QImage frame(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), GST_VIDEO_FRAME_WIDTH(&mapped->frame),
                 GST_VIDEO_FRAME_HEIGHT(&mapped->frame), GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0),
                 QImage::Format_RGB32, releaseFrame, mapped);
    QImage replaced;
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        replaced = std::move(link->frame); // released outside the lock
        link->frame = std::move(frame);
        link->announceLocked(link);
    }
    return GST_FLOW_OK;
}

// What leaves the decoder: its picture size, and each decoded frame, which
// goes on to be converted only while the view can show it.
GstPadProbeReturn onDecoded(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    LinkPtr& link = held(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        GstVideoInfo video;
        GstCaps* caps = nullptr;
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        gst_event_parse_caps(event, &caps);
        if (!caps || !gst_video_info_from_caps(&video, caps))
            return GST_PAD_PROBE_OK;
        const QSize size(GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video));
        std::lock_guard<std::mutex> lock(link->mutex);
        if (size != link->pictureSize) {
            link->pictureSize = size;
            // The view's size was worked out for the old shape: the new one
            // is converted whole until the view asks again, never squeezed.
            link->frameSize = QSize();
            link->applyFrameSizeLocked();
        }
        return GST_PAD_PROBE_OK;
    }
    // No picture is shown before the peer's certificate matched its SDP.
    if (!link->verified)
        return GST_PAD_PROBE_DROP;
    link->decoded++;
    link->lastFrameMs = nowMs();
    if (link->viewShows)
        return GST_PAD_PROBE_OK;
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->pictureSizeTold != link->pictureSize)
        link->announceLocked(link);
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn countReceived(GstPad*, GstPadProbeInfo*, gpointer data)
{
    held(data)->received++;
    return GST_PAD_PROBE_OK;
}

// depayloader ! parser ! decoder ! scale ! convert ! size ! appsink, or the audio chain.
bool linkChain(GstElement* pipeline, GstPad* src, std::initializer_list<GstElement*> chain)
{
    for (GstElement* e : chain) {
        if (!e) {
            for (GstElement* x : chain)
                if (x)
                    gst_object_unref(x);
            return false;
        }
    }
    GstElement* prev = nullptr;
    for (GstElement* e : chain) {
        gst_bin_add(GST_BIN(pipeline), e);
        if (prev && !gst_element_link(prev, e))
            return false;
        prev = e;
    }
    for (GstElement* e : chain)
        gst_element_sync_state_with_parent(e);
    GstPad* sink = gst_element_get_static_pad(*chain.begin(), "sink");
    const bool ok = gst_pad_link(src, sink) == GST_PAD_LINK_OK;
    gst_object_unref(sink);
    return ok;
}

GstElement* audioOutput()
{
    if (AudioDevices::hasOutput())
        return makeElement("autoaudiosink");
    GstElement* sink = makeElement("fakesink");
    if (sink)
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    return sink;
}

void onPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    LinkPtr& link = held(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const std::string media = gst_structure_get_string(s, "media") ? gst_structure_get_string(s, "media") : "";
    const std::string encoding = gst_structure_get_string(s, "encoding-name") ? gst_structure_get_string(s, "encoding-name") : "";
    gst_caps_unref(caps);
    GstElement* pipeline = link->pipeline;
    bool ok = false;
    if (media == "video" && (encoding == "H264" || encoding == "VP8")) {
        const bool h264 = encoding == "H264";
        static const char* const kH264[] = { "avdec_h264", "openh264dec", nullptr };
        static const char* const kVp8[] = { "vp8dec", "avdec_vp8", nullptr };
        const std::string decoderName = firstElement(h264 ? kH264 : kVp8);
        GstElement* depay = makeElement(h264 ? "rtph264depay" : "rtpvp8depay");
        GstElement* parse = makeElement(h264 ? "h264parse" : "identity");
        GstElement* decoder = decoderName.empty() ? nullptr : makeElement(decoderName.c_str());
        // Scaled in the decoder's own format to the size the view shows,
        // then converted: both work on the shown size's pixels only.
        GstElement* scale = makeElement("videoscale");
        GstElement* convert = makeElement("videoconvert");
        GstElement* fit = makeElement("capsfilter");
        GstElement* sink = makeElement("appsink");
        if (decoder && decoderName == "avdec_h264")
            gst_util_set_object_arg(G_OBJECT(decoder), "thread-type", "slice"); // no frame delay
        if (decoder) {
            GstPad* out = gst_element_get_static_pad(decoder, "src");
            gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                              onDecoded, hold(link), release);
            gst_object_unref(out);
        }
        if (fit) {
            // A resize while frames of the old size are still on their way
            // must not stop the stream as not negotiated: the filter lets
            // the previous size through until the new one arrives.
            gst_util_set_object_arg(G_OBJECT(fit), "caps-change-mode", "delayed");
            std::lock_guard<std::mutex> lock(link->mutex);
            link->fit = fit;
            link->applyFrameSizeLocked();
        }
        if (sink) {
            g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
            GstAppSinkCallbacks callbacks {};
            callbacks.new_sample = onSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, hold(link), release);
        }
        if (parse) {
            // One buffer per frame leaves the parser (the depayloader for VP8).
            GstPad* out = gst_element_get_static_pad(parse, "src");
            gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, countReceived, hold(link), release);
            gst_object_unref(out);
        }
        ok = linkChain(pipeline, pad, { depay, parse, decoder, scale, convert, fit, sink });
        std::lock_guard<std::mutex> lock(link->mutex);
        link->decoder = decoderName;
    } else if (media == "audio" && encoding == "OPUS") {
        GstElement* sink = audioOutput();
        ok = linkChain(pipeline, pad,
                       { makeElement("rtpopusdepay"), makeElement("opusdec"), makeElement("audioconvert"),
                         makeElement("audioresample"), sink });
        std::lock_guard<std::mutex> lock(link->mutex);
        link->audioSink = ok ? sink : nullptr;
    } else {
        GstElement* sink = makeElement("fakesink");
        if (sink)
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        ok = linkChain(pipeline, pad, { sink });
    }
    if (!ok)
        warn("cannot play the peer's " + media + " stream (" + encoding + ")");
}

// Failures and closings of ICE and DTLS, as the session reports them.
void postLoss(const LinkPtr& link, RecvSession::Loss loss)
{
    LinkPtr l = link;
    link->post([l, loss] {
        if (l->events.lost)
            l->events.lost(loss);
    });
}

// "sha-256 AB:CD:..." of the peer's SDP (session or first media level).
std::string remoteFingerprint(GstElement* webrtc)
{
    GstWebRTCSessionDescription* desc = nullptr;
    g_object_get(webrtc, "remote-description", &desc, nullptr);
    if (!desc)
        return {};
    const gchar* value = gst_sdp_message_get_attribute_val(desc->sdp, "fingerprint");
    for (guint i = 0; !value && i < gst_sdp_message_medias_len(desc->sdp); ++i)
        value = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(desc->sdp, i), "fingerprint");
    std::string out = value ? value : "";
    gst_webrtc_session_description_free(desc);
    return out;
}

// The certificate the peer presented in the DTLS handshake, as PEM.
std::string remoteCertificate(GstElement* webrtc)
{
    std::string pem;
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len && pem.empty(); ++i) {
        GstWebRTCRTPReceiver* receiver = nullptr;
        g_object_get(g_array_index(transceivers, GstWebRTCRTPTransceiver*, i), "receiver", &receiver, nullptr);
        GstWebRTCDTLSTransport* transport = nullptr;
        if (receiver)
            g_object_get(receiver, "transport", &transport, nullptr);
        gchar* text = nullptr;
        if (transport)
            g_object_get(transport, "remote-certificate", &text, nullptr);
        if (text)
            pem = text;
        g_free(text);
        if (transport)
            gst_object_unref(transport);
        if (receiver)
            gst_object_unref(receiver);
    }
    if (transceivers)
        g_array_unref(transceivers);
    return pem;
}

// webrtcbin completes the handshake with any certificate; the peer is only
// who its SDP says when the certificate's digest is the SDP's fingerprint.
void verifyPeer(GstElement* webrtc, gpointer data)
{
    LinkPtr& link = held(data);
    const std::string fingerprint = remoteFingerprint(webrtc); // "<hash> <hex>"
    const std::string pem = remoteCertificate(webrtc);
    const auto space = fingerprint.find(' ');
    bool ok = false;
    if (space != std::string::npos && !pem.empty())
        ok = g_ascii_strcasecmp(certificateDigest(pem, fingerprint.substr(0, space)).c_str(),
                                fingerprint.c_str() + space + 1) == 0;
    if (ok) {
        link->verified = true;
    } else {
        warn("the peer's DTLS certificate does not match its SDP fingerprint");
        postLoss(link, RecvSession::Loss::Failed);
    }
}

// ICE's and the peer connection's state: both name their ends alike.
void onState(GstElement* webrtc, GParamSpec* pspec, gpointer data)
{
    gint value = 0;
    g_object_get(webrtc, pspec->name, &value, nullptr);
    GEnumClass* states = G_ENUM_CLASS(g_type_class_ref(pspec->value_type));
    const GEnumValue* state = g_enum_get_value(states, value);
    const std::string nick = state ? state->value_nick : "";
    g_type_class_unref(states);
    if (nick == "connected" && g_strcmp0(pspec->name, "connection-state") == 0)
        gst_element_call_async(webrtc, verifyPeer, hold(held(data)), release);
    else if (nick == "failed")
        postLoss(held(data), RecvSession::Loss::Failed);
    else if (nick == "disconnected" || nick == "closed")
        postLoss(held(data), RecvSession::Loss::Disconnected);
}

// The peer's RTCP goodbye: its sender stopped.
void onBye(GstElement*, guint, guint, gpointer data)
{
    postLoss(held(data), RecvSession::Loss::Disconnected);
}

void onStats(GstPromise* promise, gpointer data)
{
    LinkPtr l = held(data);
    StatsSample sample;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
        sample = readStats(gst_promise_get_reply(promise));
    gst_promise_unref(promise);
    sample.framesReceived = l->received;
    sample.framesDecoded = l->decoded;
    sample.framesShown = l->shown;
    // The peer's answers to our reference times measure the whole way; the
    // report blocks about a stream we send only exist while we send.
    if (const double xr = l->xr ? l->xr->roundTripMs() : -1; xr >= 0)
        sample.rttMs = xr;
    l->post([l, sample] {
        if (l->events.stats)
            l->events.stats(sample);
    });
}

template <typename F>
std::function<void(std::string)> onContext(const LinkPtr& link, F done)
{
    return [link, done](std::string sdp) {
        link->post([done, sdp = std::move(sdp)]() mutable { done(std::move(sdp)); });
    };
}

}

RecvSession::RecvSession(QObject* context, Events events)
    : m_link(std::make_shared<Link>())
{
    m_link->context = context;
    m_link->events = std::move(events);
}

RecvSession::~RecvSession()
{
    {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->alive = false;
    }
    if (m_negotiator)
        m_negotiator->cancel();
    if (m_pipeline) {
        // Joins the streaming threads: no callback runs after this.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }
    m_negotiator.reset();
    for (GstPad* pad : m_sourcePads)
        if (pad)
            gst_object_unref(pad);
    if (m_webrtc)
        gst_object_unref(m_webrtc);
    if (m_pipeline)
        gst_object_unref(m_pipeline);
}

bool RecvSession::start()
{
    if (!ensureGst())
        return false;
    m_pipeline = gst_pipeline_new("qamrtc-recv");
    m_webrtc = Negotiator::makeWebrtcbin("webrtc", kLatencyMs);
    if (!m_webrtc) {
        warn("webrtcbin is not installed");
        return false;
    }
    gst_object_ref(m_webrtc);
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    m_link->pipeline = m_pipeline;
    g_signal_connect_data(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), hold(m_link), releaseClosure, GConnectFlags(0));
    for (const char* state : { "notify::ice-connection-state", "notify::connection-state" })
        g_signal_connect_data(m_webrtc, state, G_CALLBACK(onState), hold(m_link), releaseClosure, GConnectFlags(0));
    if (GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(m_webrtc), "rtpbin")) {
        g_signal_connect_data(rtpbin, "on-bye-ssrc", G_CALLBACK(onBye), hold(m_link), releaseClosure, GConnectFlags(0));
        gst_object_unref(rtpbin);
    }
    m_link->xr = rtcpxr::XrAgent::attach(m_webrtc, { /*ask*/ true, /*answer*/ false });
    m_negotiator = std::make_unique<Negotiator>(m_webrtc);
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        warn("the pipeline does not start");
        return false;
    }
    return true;
}

void RecvSession::offer(std::function<void(std::string)> done)
{
    for (const char* caps : { kVideoCaps, kAudioCaps }) {
        GstCaps* c = gst_caps_from_string(caps);
        GstWebRTCRTPTransceiver* trans = nullptr;
        g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, c, &trans);
        gst_caps_unref(c);
        if (trans) {
            g_object_set(trans, "do-nack", TRUE, nullptr);
            gst_object_unref(trans);
        }
    }
    m_negotiator->createOffer(onContext(m_link, std::move(done)));
}

void RecvSession::answer(const std::string& offerSdp, std::function<void(std::string)> done)
{
    m_negotiator->answerOffer(offerSdp, onContext(m_link, std::move(done)));
}

bool RecvSession::setRemoteAnswer(const std::string& sdp)
{
    LinkPtr link = m_link;
    return m_negotiator && m_negotiator->setRemoteAnswer(sdp, [link] { postLoss(link, Loss::Failed); });
}

bool RecvSession::setRenegotiationAnswer(const std::string& sdp, std::function<void(bool)> done)
{
    LinkPtr link = m_link;
    auto outcome = [link, done](bool ok) { return [link, done, ok] { link->post([done, ok] { done(ok); }); }; };
    return m_negotiator && m_negotiator->setRemoteAnswer(sdp, outcome(false), outcome(true));
}

void RecvSession::cancelNegotiation()
{
    if (m_negotiator)
        m_negotiator->cancel();
}

std::string RecvSession::localDescription() const
{
    return m_negotiator ? m_negotiator->localDescription() : std::string();
}

std::string RecvSession::remoteDescription() const
{
    return m_negotiator ? m_negotiator->remoteDescription() : std::string();
}

QImage RecvSession::takeFrame()
{
    std::lock_guard<std::mutex> lock(m_link->mutex);
    m_link->framePosted = false;
    m_link->pictureSizeTold = m_link->pictureSize;
    return std::move(m_link->frame);
}

QSize RecvSession::pictureSize() const
{
    std::lock_guard<std::mutex> lock(m_link->mutex);
    return m_link->pictureSizeTold;
}

void RecvSession::setFrameSize(QSize size)
{
    std::lock_guard<std::mutex> lock(m_link->mutex);
    // Only a size for the picture the decoder gives now: one worked out for
    // an older picture would squeeze the new one.
    if (size == m_link->frameSize || m_link->pictureSizeTold != m_link->pictureSize)
        return;
    m_link->frameSize = size;
    m_link->applyFrameSizeLocked();
}

void RecvSession::setShown(bool shown)
{
    m_link->viewShows = shown;
}

int64_t RecvSession::msSinceLastFrame() const
{
    const int64_t last = m_link->lastFrameMs;
    return last < 0 ? -1 : nowMs() - last;
}

void RecvSession::countShownFrame()
{
    m_link->shown++;
}

std::string RecvSession::decoderName() const
{
    std::lock_guard<std::mutex> lock(m_link->mutex);
    return m_link->decoder;
}

void RecvSession::requestStats()
{
    if (!m_webrtc)
        return;
    g_signal_emit_by_name(m_webrtc, "get-stats", nullptr, gst_promise_new_with_change_func(onStats, hold(m_link), release));
}

namespace {

GstDevice* firstDevice(const char* deviceClass)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GstDevice* device = nullptr;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        if (devices)
            device = GST_DEVICE(gst_object_ref(devices->data));
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return device;
}

int sourceSlot(const char* deviceClass)
{
    return g_str_has_prefix(deviceClass, "Video") ? 0 : 1;
}

}

bool RecvSession::addSource(const char* deviceClass)
{
    const int slot = sourceSlot(deviceClass);
    if (m_sources[slot])
        return true;
    if (!m_pipeline)
        return false;
    GstDevice* device = firstDevice(deviceClass);
    if (!device)
        return false;
    const bool video = slot == 0;
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* source = gst_device_create_element(device, nullptr);
    gst_object_unref(device);
    GstElement* chain[] = { source, makeElement(video ? "videoconvert" : "audioconvert"),
                            makeElement(video ? "videoscale" : "audioresample"),
                            makeElement(video ? "vp8enc" : "opusenc"), makeElement(video ? "rtpvp8pay" : "rtpopuspay"),
                            makeElement("capsfilter") };
    bool ok = true;
    for (GstElement* e : chain) {
        if (!e) {
            ok = false;
            continue;
        }
        gst_bin_add(GST_BIN(bin), e);
    }
    for (size_t i = 1; ok && i < std::size(chain); ++i)
        ok = gst_element_link(chain[i - 1], chain[i]);
    GstPad* sink = nullptr;
    if (ok) {
        if (video)
            g_object_set(chain[3], "deadline", G_GINT64_CONSTANT(1), nullptr);
        GstCaps* caps = gst_caps_from_string(video ? kCameraCaps : kMicrophoneCaps);
        gint payload = 0;
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "payload", &payload);
        g_object_set(chain[4], "pt", guint(payload), nullptr);
        // Fixed caps before the first packet: the offer is made from them.
        g_object_set(chain[5], "caps", caps, nullptr);
        GstPad* out = gst_element_get_static_pad(chain[5], "src");
        GstPad* ghost = gst_ghost_pad_new("src", out);
        gst_object_unref(out);
        gst_element_add_pad(bin, ghost);
        gst_bin_add(GST_BIN(m_pipeline), bin);
        // A track of its own, sent only.
        GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(m_webrtc), "sink_%u");
        sink = templ ? gst_element_request_pad(m_webrtc, templ, nullptr, caps) : nullptr;
        if (sink) {
            GstWebRTCRTPTransceiver* trans = nullptr;
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "transceiver"))
                g_object_get(sink, "transceiver", &trans, nullptr);
            if (trans) {
                g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences",
                             caps, nullptr);
                gst_object_unref(trans);
            }
        }
        gst_caps_unref(caps);
        ok = sink && gst_pad_link(ghost, sink) == GST_PAD_LINK_OK && gst_element_sync_state_with_parent(bin);
    } else {
        gst_object_unref(bin);
        bin = nullptr;
    }
    if (!ok) {
        warn(video ? "the camera does not start" : "the microphone does not start");
        if (bin) {
            gst_element_set_state(bin, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(m_pipeline), bin);
        }
        if (sink) {
            gst_element_release_request_pad(m_webrtc, sink);
            gst_object_unref(sink);
        }
        return false;
    }
    m_sources[slot] = bin;
    m_sourcePads[slot] = sink;
    return true;
}

void RecvSession::removeSource(const char* deviceClass)
{
    const int slot = sourceSlot(deviceClass);
    GstElement*& bin = m_sources[slot];
    if (!bin)
        return;
    GstPad*& sink = m_sourcePads[slot];
    // webrtcbin holds a track's data until it is negotiated, with the
    // source's thread inside; the pad, inactive, lets it go, so the source
    // can stop.
    if (sink)
        gst_pad_set_active(sink, FALSE);
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline), bin);
    bin = nullptr;
    if (sink) {
        // The track stays, silent, until the peer hears it is inactive.
        GstWebRTCRTPTransceiver* trans = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "transceiver"))
            g_object_get(sink, "transceiver", &trans, nullptr);
        if (trans) {
            g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
            gst_object_unref(trans);
        }
        gst_object_unref(sink);
        sink = nullptr;
    }
}

void RecvSession::renegotiate(std::function<void(std::string)> done)
{
    if (!m_negotiator) {
        done({});
        return;
    }
    m_negotiator->createOffer(onContext(m_link, std::move(done)));
}

void RecvSession::resetAudioOutput()
{
    GstElement* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        old = m_link->audioSink;
    }
    if (!old)
        return;
    GstPad* sinkPad = gst_element_get_static_pad(old, "sink");
    GstPad* peer = gst_pad_get_peer(sinkPad);
    gst_object_unref(sinkPad);
    if (!peer)
        return;
    // Swapped while no buffer is on its way, so nothing meets an unlinked pad.
    gst_pad_add_probe(
        peer, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
            LinkPtr& link = held(data);
            GstElement* fresh = audioOutput();
            GstElement* upstream = gst_pad_get_parent_element(pad);
            std::lock_guard<std::mutex> lock(link->mutex);
            GstElement* old = link->audioSink;
            if (fresh && upstream && old) {
                gst_element_unlink(upstream, old);
                gst_element_set_state(old, GST_STATE_NULL);
                gst_bin_remove(GST_BIN(link->pipeline), old);
                gst_bin_add(GST_BIN(link->pipeline), fresh);
                gst_element_link(upstream, fresh);
                gst_element_sync_state_with_parent(fresh);
                link->audioSink = fresh;
            } else if (fresh) {
                gst_object_unref(fresh);
            }
            if (upstream)
                gst_object_unref(upstream);
            return GST_PAD_PROBE_REMOVE;
        },
        hold(m_link), release);
    gst_object_unref(peer);
}

}
