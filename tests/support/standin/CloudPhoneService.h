#pragma once
// The device side of a cloud-phone connection: the regions with one gateway
// socket path each ("/gateway/<region>"), the devices' details, the media
// server's quick connect (POST "/api/v2/media-server-sdp": the device's
// answer to the client's offer and a ticket) and the gateway "offer" path
// (the device's offer sent as a gateway frame; the client's reply read back
// from its socket frames). SDP comes from a MediaPeer; without one, a small
// fake answers fixed texts. Tests script delays and failures and read what
// arrived; the server's threads read the same state.
//
// Group control works as the gateway does it: a socket whose authentication
// named sync devices applies every input frame to its own device and, while
// group control is on (from the start, until a "group_control_switch" turns
// it off), to each of those devices too; a "seq_input" frame gives each of
// them its own command.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MediaPeer.h"
#include "OperatorStandIn.h"

namespace StandIn {

class CloudPhoneService {
public:
    // One device as the details route describes it.
    struct Device {
        std::string id;
        std::string region;
        bool root = false;
        long long expireTime = 0; // epoch seconds
        std::string userId = "u-1001";
        // The device's IP proxy as the details carry it.
        nlohmann::json ipAgent = { { "enabled", false }, { "expire_time", 0 }, { "ip", "" } };
    };

    // What the client sent on a device's gateway socket after authenticating.
    struct Received {
        std::string deviceId;
        std::string text; // deciphered
        bool input = false; // an input-side frame ("input", "seq_input", "group_control_switch")
    };

    // The fake peer's texts.
    static const std::string kFakeAnswerSdp;
    static const std::string kFakeOfferSdp;

    // peer: not owned, must outlive the service; null uses the fake.
    explicit CloudPhoneService(MediaPeer* peer = nullptr);
    ~CloudPhoneService();

    // The routes and the frame listener on server; server must outlive the
    // calls. The details route replaces any earlier one.
    void install(OperatorStandIn& server);

    void setRegions(const std::vector<std::string>& regions);
    void setDevice(const Device& device);
    // Stalls: every region answer, one device's details, every quick-connect answer.
    void setRegionDelay(int ms);
    void setDetailsDelay(const std::string& deviceId, int ms);
    void setSdpDelay(int ms);
    // Later answers of that route fail with the server's error envelope ...
    void failRegions(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "");
    void failSdp(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "");
    void failDetails(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "");
    // ... until every route answers again.
    void succeed();

    // The ticket the quick connect hands out for a device.
    static std::string ticketFor(const std::string& deviceId);
    // The gateway address of a region on the installed server.
    std::string gatewayUrl(const std::string& region) const;

    // The gateway path: the device's offer sent on its open gateway sockets;
    // how many sockets got it (0 also when the peer made no offer).
    int sendOffer(const std::string& deviceId);

    // Every frame the client sent on gateway sockets after authenticating.
    std::vector<Received> received() const;
    // The client's replies to sendOffer, as the peer took them.
    std::vector<std::string> answersOf(const std::string& deviceId) const;
    // The input commands a device took, from its own socket or as one of a
    // group's sync devices, in order.
    std::vector<std::string> inputsOf(const std::string& deviceId) const;

private:
    struct State;
    std::shared_ptr<State> d;
};

}
