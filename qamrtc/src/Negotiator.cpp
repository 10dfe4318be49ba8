/*
 * Drives webrtcbin's offer/answer exchange through GStreamer promises and hands the local SDP to
 * one pending handler only once the local description is set and ICE gathering is complete, so the
 * text carries the gathered candidates. Every promise and signal callback owns a shared reference
 * to the State, so replies arriving on GStreamer's threads after the Negotiator is gone still find
 * valid memory. An offer runs create-offer, onDescriptionMade, setLocal, onLocalSet; an answer
 * first runs set-remote-description and onRemoteOfferSet, then the same path. A remote answer is
 * applied separately with its own refused/applied callbacks.
 */
#include "Negotiator.h"

#include <mutex>

#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "Gst.h"
#include "Module.h"

namespace QamRtc::detail {

// Shared by the Negotiator and every callback in flight; the mutex guards pending and both flags,
// and the element reference taken in the constructor is dropped only when the last holder lets go.
struct Negotiator::State {
    GstElement* webrtc = nullptr;
    std::mutex mutex;
    SdpHandler pending;
    bool localSet = false;
    // Never cleared once set, so after the first complete gathering a later negotiation delivers
    // as soon as its local description is set.
    bool gathered = false;
    ~State()
    {
        if (webrtc)
            gst_object_unref(webrtc);
    }
};

namespace {

using StatePtr = std::shared_ptr<Negotiator::State>;

// Nothing is written when no logger is active.
void warn(const char* what)
{
    if (auto log = activeLogger())
        log->warn("webrtc negotiation: {}", what);
}

// Promise and callback data own a reference to the state.
gpointer hold(const StatePtr& s) { return new StatePtr(s); }
// Deletes the copy made by hold, dropping that holder's reference.
void release(gpointer p) { delete static_cast<StatePtr*>(p); }
// Borrows the held pointer without taking ownership; callers copy it into a local StatePtr so the
// state outlives the callback's data.
StatePtr& held(gpointer p) { return *static_cast<StatePtr*>(p); }

// Returns "" when the property holds no description; the copy g_object_get returns is freed here.
std::string descriptionText(GstElement* webrtc, const char* property)
{
    GstWebRTCSessionDescription* desc = nullptr;
    g_object_get(webrtc, property, &desc, nullptr);
    if (!desc)
        return {};
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    std::string out = text ? text : "";
    g_free(text);
    gst_webrtc_session_description_free(desc);
    return out;
}

// Takes the handler under the lock but calls it after unlocking, so the handler may start a new
// negotiation; a second delivery, or one after cancel(), finds no handler and is dropped.
void deliver(const StatePtr& s, std::string sdp)
{
    Negotiator::SdpHandler done;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        done = std::move(s->pending);
        s->pending = nullptr;
    }
    if (done)
        done(std::move(sdp));
}

// Reads the description outside webrtcbin's own callbacks, which may hold
// its lock.
void deliverLocalLater(const StatePtr& s)
{
    // The state reference travels with the async call and is released by GStreamer after it runs.
    gst_element_call_async(
        s->webrtc,
        [](GstElement* webrtc, gpointer data) { deliver(held(data), descriptionText(webrtc, "local-description")); },
        hold(s), release);
}

// Inside a change callback the promise has already changed, so the wait returns at once; an
// interrupted or expired promise counts as failure, as does a reply carrying an "error" field.
bool replyFailed(GstPromise* promise, const char* what)
{
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        warn(what);
        return true;
    }
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error")) {
        warn(what);
        return true;
    }
    return false;
}

// Whichever of this and onGatheringState finds the other's flag already set delivers, so the SDP
// is read once both conditions hold regardless of their order.
void onLocalSet(GstPromise* promise, gpointer data)
{
    StatePtr s = held(data);
    const bool failed = replyFailed(promise, "the local description was refused");
    gst_promise_unref(promise);
    // A refused description reaches the handler as an empty string.
    if (failed) {
        deliver(s, {});
        return;
    }
    bool ready;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->localSet = true;
        ready = s->gathered;
    }
    if (ready)
        deliverLocalLater(s);
}

// field names the reply's key: "offer" or "answer".
void setLocal(const StatePtr& s, GstPromise* promise, const char* field)
{
    GstWebRTCSessionDescription* desc = nullptr;
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply)
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    if (!desc) {
        warn("no description was made");
        deliver(s, {});
        return;
    }
    // The new promise takes its own state reference, independent of the one freed with the create
    // promise.
    g_signal_emit_by_name(s->webrtc, "set-local-description", desc,
                          gst_promise_new_with_change_func(onLocalSet, hold(s), release));
    gst_webrtc_session_description_free(desc);
}

// The reply of create-offer or create-answer.
void onDescriptionMade(GstPromise* promise, gpointer data)
{
    StatePtr s = held(data);
    if (replyFailed(promise, "no description was made")) {
        deliver(s, {});
    } else {
        const GstStructure* reply = gst_promise_get_reply(promise);
        // One callback serves both create-offer and create-answer; a reply without an "offer"
        // field is read as an answer.
        setLocal(s, promise, reply && gst_structure_has_field(reply, "offer") ? "offer" : "answer");
    }
    gst_promise_unref(promise);
}

void onRemoteOfferSet(GstPromise* promise, gpointer data)
{
    StatePtr s = held(data);
    const bool failed = replyFailed(promise, "the peer's offer was refused");
    gst_promise_unref(promise);
    if (failed) {
        deliver(s, {});
        return;
    }
    g_signal_emit_by_name(s->webrtc, "create-answer", nullptr,
                          gst_promise_new_with_change_func(onDescriptionMade, hold(s), release));
}

// Owned by the promise and deleted by its destroy function after the reply; either callback may be
// empty.
struct AnswerOutcome {
    std::function<void()> refused;
    std::function<void()> applied;
};

void onRemoteAnswerSet(GstPromise* promise, gpointer data)
{
    const auto& outcome = *static_cast<AnswerOutcome*>(data);
    const auto& then = replyFailed(promise, "the peer's answer was refused") ? outcome.refused : outcome.applied;
    gst_promise_unref(promise);
    if (then)
        then();
}

// Runs on every change of the gathering state; only the complete state matters.
void onGatheringState(GstElement* webrtc, GParamSpec*, gpointer data)
{
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    StatePtr s = held(data);
    bool ready;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->gathered = true;
        ready = s->localSet;
    }
    if (ready)
        deliverLocalLater(s);
}

// Rejects empty text, text that does not parse and SDP with no media sections; on success the
// parsed message passes to the description.
GstWebRTCSessionDescription* description(GstWebRTCSDPType type, const std::string& sdp)
{
    GstSDPMessage* msg = nullptr;
    if (sdp.empty() || gst_sdp_message_new_from_text(sdp.c_str(), &msg) != GST_SDP_OK || !msg)
        return nullptr;
    if (gst_sdp_message_medias_len(msg) == 0) {
        gst_sdp_message_free(msg);
        return nullptr;
    }
    return gst_webrtc_session_description_new(type, msg);
}

}

// Max-bundle puts all media on one transport; latencyMs sets the jitter buffer's latency.
GstElement* Negotiator::makeWebrtcbin(const char* name, unsigned latencyMs)
{
    GstElement* webrtc = makeElement("webrtcbin", name);
    if (webrtc)
        g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", latencyMs, nullptr);
    return webrtc;
}

Negotiator::Negotiator(GstElement* webrtcbin)
    : m_state(std::make_shared<State>())
{
    // The Negotiator takes its own reference, so the caller keeps its own.
    m_state->webrtc = GST_ELEMENT(gst_object_ref(webrtcbin));
    // The handler's state reference is released when the handler is disconnected.
    m_gatheringHandler = g_signal_connect_data(webrtcbin, "notify::ice-gathering-state", G_CALLBACK(onGatheringState),
                                               hold(m_state), [](gpointer p, GClosure*) { release(p); }, GConnectFlags(0));
}

Negotiator::~Negotiator()
{
    // Cancelling first ensures no handler of this Negotiator runs after it is gone.
    cancel();
    g_signal_handler_disconnect(m_state->webrtc, m_gatheringHandler);
    // Callbacks still queued keep the state, and with it the element, alive.
}

void Negotiator::createOffer(SdpHandler done)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Replaces any handler still pending; the old one is dropped without being called.
        m_state->pending = std::move(done);
        m_state->localSet = false;
    }
    g_signal_emit_by_name(m_state->webrtc, "create-offer", nullptr,
                          gst_promise_new_with_change_func(onDescriptionMade, hold(m_state), release));
}

void Negotiator::answerOffer(const std::string& offerSdp, SdpHandler done)
{
    GstWebRTCSessionDescription* offer = description(GST_WEBRTC_SDP_TYPE_OFFER, offerSdp);
    // Text that is not usable SDP is answered at once, synchronously, with an empty string.
    if (!offer) {
        warn("the peer's offer is not SDP");
        done({});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->pending = std::move(done);
        m_state->localSet = false;
    }
    g_signal_emit_by_name(m_state->webrtc, "set-remote-description", offer,
                          gst_promise_new_with_change_func(onRemoteOfferSet, hold(m_state), release));
    gst_webrtc_session_description_free(offer);
}

// Returns false only when the text is not SDP; whether webrtcbin accepts it is told later through
// refused or applied.
bool Negotiator::setRemoteAnswer(const std::string& answerSdp, std::function<void()> refused,
                                 std::function<void()> applied)
{
    GstWebRTCSessionDescription* answer = description(GST_WEBRTC_SDP_TYPE_ANSWER, answerSdp);
    if (!answer) {
        warn("the peer's answer is not SDP");
        return false;
    }
    g_signal_emit_by_name(m_state->webrtc, "set-remote-description", answer,
                          gst_promise_new_with_change_func(onRemoteAnswerSet,
                                                           new AnswerOutcome { std::move(refused), std::move(applied) },
                                                           [](gpointer p) { delete static_cast<AnswerOutcome*>(p); }));
    gst_webrtc_session_description_free(answer);
    return true;
}

// Later replies still update the element but reach no handler.
void Negotiator::cancel()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->pending = nullptr;
}

std::string Negotiator::localDescription() const
{
    return descriptionText(m_state->webrtc, "local-description");
}

std::string Negotiator::remoteDescription() const
{
    return descriptionText(m_state->webrtc, "remote-description");
}

// Returns "" for empty or unparseable text or an origin without a session id.
std::string sessionIdOf(const std::string& sdp)
{
    GstSDPMessage* msg = nullptr;
    if (sdp.empty() || gst_sdp_message_new_from_text(sdp.c_str(), &msg) != GST_SDP_OK || !msg)
        return {};
    const GstSDPOrigin* origin = gst_sdp_message_get_origin(msg);
    std::string id = origin && origin->sess_id ? origin->sess_id : "";
    gst_sdp_message_free(msg);
    return id;
}

// For an rtpmap value "96 VP8/90000" with encoding "vp8" the prefix is "vp8/", which matches
// case-insensitively after the space, giving 96; -1 when nothing matches or the text does not
// parse.
int payloadFor(const std::string& sdp, const char* kind, const char* encoding)
{
    GstSDPMessage* msg = nullptr;
    if (gst_sdp_message_new_from_text(sdp.c_str(), &msg) != GST_SDP_OK || !msg)
        return -1;
    int found = -1;
    const std::string prefix = std::string(encoding) + "/";
    for (guint i = 0; i < gst_sdp_message_medias_len(msg) && found < 0; ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(msg, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), kind) != 0)
            continue;
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            if (g_strcmp0(attr->key, "rtpmap") != 0 || !attr->value)
                continue;
            const std::string value = attr->value; // "<pt> <encoding>/<clock>[/...]"
            const auto space = value.find(' ');
            if (space == std::string::npos)
                continue;
            if (g_ascii_strncasecmp(value.c_str() + space + 1, prefix.c_str(), prefix.size()) == 0) {
                found = std::atoi(value.substr(0, space).c_str());
                break;
            }
        }
        // Leaves the loop after the first section whose media type matches kind, whether or not it
        // held the encoding.
        break; // only the first section of that kind
    }
    gst_sdp_message_free(msg);
    return found;
}

}
