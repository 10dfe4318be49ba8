#pragma once
// The device side of a media session, as the stand-in's routes and gateway
// sockets see it. The routes (media-server SDP, the gateway "offer" path) ask
// it for SDP; a real implementation streams each device's screen.
#include <string>

namespace StandIn {

class MediaPeer {
public:
    virtual ~MediaPeer() = default;

    // Answers a client's offer for a device (quick connect through the media
    // server). "" when the device cannot stream.
    virtual std::string answerOffer(const std::string& deviceId, const std::string& offerSdp) = 0;

    // An offer the device sends to the client through its gateway socket
    // (the gateway path). "" when the device cannot stream.
    virtual std::string makeOffer(const std::string& deviceId) = 0;

    // The client's reply to makeOffer, as the client's media module wrote it
    // to the gateway socket (its own signalling text).
    virtual void takeAnswer(const std::string& deviceId, const std::string& text) = 0;

    // An offer the client sent on the device's gateway socket to renegotiate
    // the running session (a camera or microphone added); the device's
    // answer SDP, "" when it cannot answer.
    virtual std::string takeOffer(const std::string& deviceId, const std::string& text)
    {
        (void)deviceId;
        (void)text;
        return {};
    }

    // An input frame the client sent on the device's gateway socket
    // (deciphered text), so the device can show where it landed.
    virtual void takeInput(const std::string& deviceId, const std::string& frameText) { (void)deviceId; (void)frameText; }

    // Stops every stream of the device (a stopped sender).
    virtual void stop(const std::string& deviceId) { (void)deviceId; }
};

}
