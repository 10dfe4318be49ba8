#include "CloudPhoneService.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace StandIn {

using nlohmann::json;

namespace {

const std::string kRegionPath = "/api/v2/doruvidivaz/region_info";
const std::string kDetailsPath = "/api/v2/doruvidivaz/devices/{device_id}";
const std::string kSdpPath = "/api/v2/media-server-sdp";

struct Failure {
    int status = 500;
    int errcode = 0;
    std::string errmsg;
    std::string errmsgcn;

    Reply reply() const { return Reply::error(status, errcode, errmsg, errmsgcn); }
};

// Fixed texts for tests that check the negotiation, not the media.
class FakePeer : public MediaPeer {
public:
    std::string answerOffer(const std::string&, const std::string& offerSdp) override
    {
        return offerSdp.empty() ? std::string() : CloudPhoneService::kFakeAnswerSdp;
    }
    std::string makeOffer(const std::string&) override { return CloudPhoneService::kFakeOfferSdp; }
    void takeAnswer(const std::string&, const std::string&) override { }
};

// The frames that carry the user's input rather than media signalling.
bool isInputFrame(const std::string& text)
{
    static const std::set<std::string> ops { "input", "seq_input", "group_control_switch" };
    const json frame = json::parse(text, nullptr, false);
    return frame.is_object() && frame.contains("op") && frame["op"].is_string() &&
        ops.count(frame["op"].get<std::string>()) != 0;
}

bool isOfferFrame(const std::string& text)
{
    const json frame = json::parse(text, nullptr, false);
    return frame.is_object() && frame.value("op", json()) == "offer";
}

}

const std::string CloudPhoneService::kFakeAnswerSdp =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=stand-in answer\r\nt=0 0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=sendonly\r\na=rtpmap:96 H264/90000\r\n";
const std::string CloudPhoneService::kFakeOfferSdp =
    "v=0\r\no=- 3 4 IN IP4 127.0.0.1\r\ns=stand-in offer\r\nt=0 0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=sendonly\r\na=rtpmap:96 H264/90000\r\n";

struct CloudPhoneService::State {
    mutable std::mutex mutex;
    FakePeer fake;
    MediaPeer* peer = nullptr;
    OperatorStandIn* server = nullptr;
    std::vector<std::string> regions;
    std::map<std::string, Device> devices;
    std::map<std::string, int> detailsDelay;
    int regionDelay = 0;
    int sdpDelay = 0;
    std::optional<Failure> regionFailure;
    std::optional<Failure> sdpFailure;
    std::optional<Failure> detailsFailure;
    std::vector<Received> received;
    std::map<std::string, std::vector<std::string>> answers;

    Reply regionReply()
    {
        std::lock_guard<std::mutex> lock(mutex);
        Reply reply;
        if (regionFailure) {
            reply = regionFailure->reply();
        } else {
            json body = json::array();
            for (const auto& r : regions)
                body.push_back({ { "region", r }, { "gateway", server->gatewayUrl(r) } });
            reply = Reply::json(body);
        }
        reply.delayMs = regionDelay;
        return reply;
    }

    Reply detailsReply(const std::string& id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Reply reply;
        const auto it = devices.find(id);
        if (detailsFailure) {
            reply = detailsFailure->reply();
        } else if (it == devices.end()) {
            reply = Reply::error(404, 40400, "device not found", "设备不存在");
        } else {
            const Device& dev = it->second;
            reply = Reply::json({ { "id", dev.id },
                                  { "container", "ctr-" + dev.id },
                                  { "region", dev.region },
                                  { "container_status", "running" },
                                  { "gateway_url", server->gatewayUrl(dev.region) },
                                  { "root", dev.root },
                                  { "expire_time", dev.expireTime },
                                  { "ip_agent", dev.ipAgent },
                                  { "is_accredit_device", false },
                                  { "is_accredited_device", false },
                                  { "user_id", dev.userId } });
        }
        const auto delay = detailsDelay.find(id);
        reply.delayMs = delay == detailsDelay.end() ? 0 : delay->second;
        return reply;
    }

    Reply sdpReply(const Request& r)
    {
        MediaPeer* p = nullptr;
        int delay = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            delay = sdpDelay;
            if (sdpFailure) {
                Reply reply = sdpFailure->reply();
                reply.delayMs = delay;
                return reply;
            }
            p = peer;
        }
        const json body = r.json();
        const std::string id = body.is_object() ? body.value("device_id", "") : "";
        const std::string offer = body.is_object() ? body.value("sdp", "") : "";
        // The peer may take its time (a real one negotiates); not under the lock.
        const std::string answer = id.empty() ? std::string() : p->answerOffer(id, offer);
        Reply reply = answer.empty() ? Reply::error(400, 40001, "device cannot stream")
                                     : Reply::json({ { "sdp", answer }, { "ticket", ticketFor(id) } });
        reply.delayMs = delay;
        return reply;
    }

    // A device streams while its client is there: the last gateway socket
    // of the device closing stops its stream.
    void onClosed(const SocketRecord& r)
    {
        if (r.kind != SocketKind::Gateway || r.deviceId.empty())
            return;
        MediaPeer* p = nullptr;
        OperatorStandIn* srv = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            p = peer;
            srv = server;
        }
        if (srv && srv->openSockets(SocketKind::Gateway, r.deviceId) == 0)
            p->stop(r.deviceId);
    }

    void onFrame(const SocketFrame& f)
    {
        if (f.kind != SocketKind::Gateway || f.auth)
            return;
        Received rec { f.deviceId, f.plain, isInputFrame(f.plain) };
        MediaPeer* p = nullptr;
        OperatorStandIn* srv = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(rec);
            if (!rec.input)
                answers[f.deviceId].push_back(f.plain);
            p = peer;
            srv = server;
        }
        if (rec.input) {
            p->takeInput(f.deviceId, f.plain);
        } else if (isOfferFrame(f.plain)) {
            // The client renegotiates (a camera or microphone added): the
            // device answers on the same socket, as the gateway relays it.
            const std::string answer = p->takeOffer(f.deviceId, f.plain);
            if (!answer.empty() && srv)
                srv->sendGateway(f.deviceId, "answer", { { "type", "answer" }, { "sdp", answer } });
        } else {
            p->takeAnswer(f.deviceId, f.plain);
        }
    }
};

CloudPhoneService::CloudPhoneService(MediaPeer* peer)
    : d(std::make_shared<State>())
{
    d->peer = peer ? peer : &d->fake;
}

CloudPhoneService::~CloudPhoneService()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Frames still arriving reach the fake, which outlives every route.
    d->peer = &d->fake;
}

void CloudPhoneService::install(OperatorStandIn& server)
{
    const std::shared_ptr<State> s = d;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->server = &server;
    }
    server.on("GET", kRegionPath, [s](const Request&) { return s->regionReply(); });
    server.on("GET", kDetailsPath, [s](const Request& r) { return s->detailsReply(r.pathParams.at("device_id")); });
    server.on("POST", kSdpPath, [s](const Request& r) { return s->sdpReply(r); });
    server.onSocketFrame([s](const SocketFrame& f) { s->onFrame(f); });
    server.onSocketClosed([s](const SocketRecord& r) { s->onClosed(r); });
}

void CloudPhoneService::setRegions(const std::vector<std::string>& regions)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->regions = regions;
}

void CloudPhoneService::setDevice(const Device& device)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->devices[device.id] = device;
}

void CloudPhoneService::setRegionDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->regionDelay = ms;
}

void CloudPhoneService::setDetailsDelay(const std::string& deviceId, int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->detailsDelay[deviceId] = ms;
}

void CloudPhoneService::setSdpDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->sdpDelay = ms;
}

void CloudPhoneService::failRegions(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->regionFailure = Failure { status, errcode, errmsg, errmsgcn };
}

void CloudPhoneService::failSdp(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->sdpFailure = Failure { status, errcode, errmsg, errmsgcn };
}

void CloudPhoneService::failDetails(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->detailsFailure = Failure { status, errcode, errmsg, errmsgcn };
}

void CloudPhoneService::succeed()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->regionFailure.reset();
    d->sdpFailure.reset();
    d->detailsFailure.reset();
}

std::string CloudPhoneService::ticketFor(const std::string& deviceId)
{
    return "tk-" + deviceId + "-7f3c";
}

std::string CloudPhoneService::gatewayUrl(const std::string& region) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->server ? d->server->gatewayUrl(region) : std::string();
}

int CloudPhoneService::sendOffer(const std::string& deviceId)
{
    MediaPeer* p = nullptr;
    OperatorStandIn* server = nullptr;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        p = d->peer;
        server = d->server;
    }
    if (!server)
        return 0;
    const std::string offer = p->makeOffer(deviceId);
    if (offer.empty())
        return 0;
    return server->sendGateway(deviceId, "offer", { { "type", "offer" }, { "sdp", offer } });
}

std::vector<CloudPhoneService::Received> CloudPhoneService::received() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->received;
}

std::vector<std::string> CloudPhoneService::answersOf(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->answers.find(deviceId);
    return it == d->answers.end() ? std::vector<std::string>() : it->second;
}

}
