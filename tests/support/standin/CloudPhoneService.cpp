/*
 * Serves the device side of a cloud-phone connection on an OperatorStandIn. install registers
 * three HTTP routes and two socket listeners, and each one holds its own copy of the shared State.
 * Replies are built under State's mutex from the scripted regions, devices, delays and failures.
 * Calls into the MediaPeer and the server's socket queries happen only after that lock is
 * released. Gateway frames flow through onFrame: authentication frames are skipped, input-side
 * frames go to takeInput for group control, offers are answered back on the socket, and the rest
 * reach the peer as answers. Tests read back recorded frames, answers and per-device inputs as
 * copies taken under the lock.
 */
#include "CloudPhoneService.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace StandIn {

using nlohmann::json;

namespace {

const std::string kRegionPath = "/api/v2/doruvidivaz/region_info";
// {device_id} is a path parameter; the details handler reads it from Request::pathParams.
const std::string kDetailsPath = "/api/v2/doruvidivaz/devices/{device_id}";
const std::string kSdpPath = "/api/v2/media-server-sdp";

// A scripted error reply. While one is set for a route, it replaces that route's normal answer,
// and the route's delay still applies.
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
        // An empty offer gives an empty answer, which sdpReply turns into its 400 "device cannot
        // stream" reply.
        return offerSdp.empty() ? std::string() : CloudPhoneService::kFakeAnswerSdp;
    }
    std::string makeOffer(const std::string&) override { return CloudPhoneService::kFakeOfferSdp; }
    void takeAnswer(const std::string&, const std::string&) override { }
};

// The frames that carry the user's input rather than media signalling.
bool isInputFrame(const std::string& text)
{
    static const std::set<std::string> ops { "input", "seq_input", "group_control_switch" };
    // Parsing does not throw here. Malformed text yields a discarded value, which is not an
    // object, so the frame counts as signalling rather than input.
    const json frame = json::parse(text, nullptr, false);
    return frame.is_object() && frame.contains("op") && frame["op"].is_string() &&
        ops.count(frame["op"].get<std::string>()) != 0;
}

// The sync devices an authentication frame named (none for a plain window).
std::vector<std::string> syncDevicesOf(const std::string& authText)
{
    std::vector<std::string> out;
    const json frame = json::parse(authText, nullptr, false);
    if (!frame.is_object() || !frame.contains("data") || !frame["data"].is_object())
        return out;
    // A missing or non-array sync_devices list gives no devices. Non-string and empty entries are
    // dropped, and duplicates are kept in order.
    const json list = frame["data"].value("sync_devices", json::array());
    for (const auto& id : list.is_array() ? list : json::array()) {
        if (id.is_string() && !id.get<std::string>().empty())
            out.push_back(id.get<std::string>());
    }
    return out;
}

// An input frame for one device carrying one command.
std::string inputFrame(const std::string& cmd)
{
    // nlohmann's default object keeps its keys sorted, so the command "tap" dumps as
    // {"data":{"cmd":"tap"},"op":"input"}.
    return json { { "op", "input" }, { "data", { { "cmd", cmd } } } }.dump();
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

// Everything the routes and listeners share. The mutex guards the mutable fields, and peer and
// server are copied out under it before either is called.
struct CloudPhoneService::State {
    mutable std::mutex mutex;
    FakePeer fake;
    // Never null after construction, because the constructor and destructor both fall back to
    // fake.
    MediaPeer* peer = nullptr;
    // Null until install. Routes only exist after install has set it.
    OperatorStandIn* server = nullptr;
    std::vector<std::string> regions;
    std::map<std::string, Device> devices;
    // Stall per device id. An id with no entry answers at once.
    std::map<std::string, int> detailsDelay;
    int regionDelay = 0;
    int sdpDelay = 0;
    std::optional<Failure> regionFailure;
    std::optional<Failure> sdpFailure;
    std::optional<Failure> detailsFailure;
    // Every non-authentication gateway frame, in arrival order.
    std::vector<Received> received;
    // Every non-input frame per device, offer frames included, in arrival order.
    std::map<std::string, std::vector<std::string>> answers;
    // The commands each device took, including those fanned out from a group's lead socket.
    std::map<std::string, std::vector<std::string>> inputs;

    // One authenticated gateway socket as group control sees it.
    struct Gateway {
        std::string lead;
        std::vector<std::string> syncDevices;
        bool following = true; // group control on
    };
    std::map<int, Gateway> gateways; // by socket number

    Reply regionReply()
    {
        std::lock_guard<std::mutex> lock(mutex);
        Reply reply;
        // A scripted failure wins over the region list, and the region delay applies to either
        // reply.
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
        // The failure is checked before the lookup, so unknown ids also get the scripted error.
        // The per-device delay applies to failures and 404s alike.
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
            // The delay and the peer are read under the lock. A scripted failure returns early
            // with the same delay and never reaches the peer.
            delay = sdpDelay;
            if (sdpFailure) {
                Reply reply = sdpFailure->reply();
                reply.delayMs = delay;
                return reply;
            }
            p = peer;
        }
        const json body = r.json();
        // A non-object body or missing fields give empty strings. An empty device id skips the
        // peer and ends in the 400 reply.
        const std::string id = body.is_object() ? body.value("device_id", "") : "";
        const std::string offer = body.is_object() ? body.value("sdp", "") : "";
        // The peer may take its time (a real one negotiates); not under the lock.
        const std::string answer = id.empty() ? std::string() : p->answerOffer(id, offer);
        Reply reply = answer.empty() ? Reply::error(400, 40001, "device cannot stream")
                                     : Reply::json({ { "sdp", answer }, { "ticket", ticketFor(id) } });
        reply.delayMs = delay;
        return reply;
    }

    // The group a socket serves, read once from its authentication frame.
    Gateway gatewayOf(const SocketFrame& f, OperatorStandIn* srv)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A socket's group is built once and cached by socket number until onClosed erases it.
            const auto it = gateways.find(f.connection);
            if (it != gateways.end())
                return it->second;
        }
        // The socket's own device leads, and group control starts on.
        Gateway g { f.deviceId, {}, true };
        if (srv) {
            // Scans every gateway frame the server kept for an authentication frame on this
            // socket. If several match, the last one's sync devices are used.
            for (const auto& frame : srv->socketFrames(SocketKind::Gateway)) {
                if (frame.auth && frame.connection == f.connection)
                    g.syncDevices = syncDevicesOf(frame.plain);
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        // If another thread cached this socket while the lock was released, emplace keeps that
        // entry and returns it instead of g.
        return gateways.emplace(f.connection, g).first->second;
    }

    // An input-side frame: the switch turns group control on or off; input
    // goes to the socket's device and, while on, to its sync devices; a
    // sequence gives each of those devices the command named for it.
    void takeInput(const SocketFrame& f, MediaPeer* p, OperatorStandIn* srv)
    {
        // This is only reached for frames that isInputFrame accepted, so frame is an object and
        // value() can read it.
        const json frame = json::parse(f.plain, nullptr, false);
        const std::string op = frame.value("op", "");
        const json data = frame.contains("data") && frame["data"].is_object() ? frame["data"] : json::object();
        // This runs before the switch branch so the socket has a cached entry for the switch to
        // update.
        const Gateway g = gatewayOf(f, srv);
        if (op == "group_control_switch") {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = gateways.find(f.connection);
            // A switch frame without a boolean leaves group control as it was.
            if (it != gateways.end() && data.contains("switch") && data["switch"].is_boolean())
                it->second.following = data["switch"].get<bool>();
            return;
        }
        // For example, lead "a" with sync devices "b" and "c" targets a, b and c while following,
        // and only a once the switch turns following off.
        std::vector<std::string> targets { g.lead };
        if (g.following)
            targets.insert(targets.end(), g.syncDevices.begin(), g.syncDevices.end());
        std::vector<std::pair<std::string, std::string>> commands; // device, command
        if (op == "input" && data.contains("cmd") && data["cmd"].is_string()) {
            for (const auto& id : targets)
                commands.emplace_back(id, data["cmd"].get<std::string>());
        } else if (op == "seq_input" && data.contains("seq_cmd") && data["seq_cmd"].is_array()) {
            for (const auto& entry : data["seq_cmd"]) {
                if (!entry.is_object() || !entry.contains("device_id") || !entry["device_id"].is_string() ||
                    !entry.contains("cmd") || !entry["cmd"].is_string())
                    continue;
                const std::string id = entry["device_id"].get<std::string>();
                // Sequence entries for devices outside the current targets are dropped. With group
                // control off, only the lead's entry applies.
                if (std::find(targets.begin(), targets.end(), id) != targets.end())
                    commands.emplace_back(id, entry["cmd"].get<std::string>());
            }
        }
        for (const auto& [id, cmd] : commands) {
            {
                // Each command is recorded before the peer is told, so inputsOf shows it even
                // while the peer call is still running.
                std::lock_guard<std::mutex> lock(mutex);
                inputs[id].push_back(cmd);
            }
            p->takeInput(id, inputFrame(cmd));
        }
    }

    // A device streams while its client is there: the last gateway socket
    // of the device closing stops its stream.
    void onClosed(const SocketRecord& r)
    {
        // Only gateway sockets tied to a device matter here.
        if (r.kind != SocketKind::Gateway || r.deviceId.empty())
            return;
        MediaPeer* p = nullptr;
        OperatorStandIn* srv = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The cache entry is removed first. The stream stops only if the server then reports
            // no gateway socket still open for the device.
            gateways.erase(r.number);
            p = peer;
            srv = server;
        }
        if (srv && srv->openSockets(SocketKind::Gateway, r.deviceId) == 0)
            p->stop(r.deviceId);
    }

    void onFrame(const SocketFrame& f)
    {
        // Authentication frames are not recorded here; gatewayOf reads them back from the server
        // when it needs them.
        if (f.kind != SocketKind::Gateway || f.auth)
            return;
        Received rec { f.deviceId, f.plain, isInputFrame(f.plain) };
        MediaPeer* p = nullptr;
        OperatorStandIn* srv = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(rec);
            // Input frames are kept out of answers, so answersOf holds only signalling.
            if (!rec.input)
                answers[f.deviceId].push_back(f.plain);
            p = peer;
            srv = server;
        }
        if (rec.input) {
            takeInput(f, p, srv);
        } else if (isOfferFrame(f.plain)) {
            // The client renegotiates (a camera or microphone added): the
            // device answers on the same socket, as the gateway relays it.
            const std::string answer = p->takeOffer(f.deviceId, f.plain);
            // An empty answer from the peer sends nothing back.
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
    // Each lambda captures its own copy of this shared pointer, so State lives as long as any
    // installed route or listener, even after the service is destroyed.
    const std::shared_ptr<State> s = d;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // server is set before any route is registered, so regionReply and detailsReply always
        // find it non-null.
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
    // A device with the same id replaces the earlier one.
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
    // Applies to every later region reply until succeed clears it.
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
    // Only failures are cleared; delays stay as set.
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
    // Empty until install has run.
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
    // Before install there is no socket to send on, so this returns 0 without asking the peer.
    if (!server)
        return 0;
    // The peer is called outside the lock.
    const std::string offer = p->makeOffer(deviceId);
    if (offer.empty())
        return 0;
    // Returns the server's count of gateway sockets that got the frame.
    return server->sendGateway(deviceId, "offer", { { "type", "offer" }, { "sdp", offer } });
}

std::vector<CloudPhoneService::Received> CloudPhoneService::received() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A copy taken under the lock, so tests can read it while server threads keep appending.
    return d->received;
}

std::vector<std::string> CloudPhoneService::inputsOf(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->inputs.find(deviceId);
    // An unknown device gives an empty list.
    return it == d->inputs.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> CloudPhoneService::answersOf(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->answers.find(deviceId);
    return it == d->answers.end() ? std::vector<std::string>() : it->second;
}

}
