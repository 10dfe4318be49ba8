#pragma once
// A local stand-in for the operator's servers: HTTPS on 127.0.0.1 with a CA
// and a certificate made when it starts, a route table by method and path,
// the version-2 contract (bearer token and body cipher both ways), scripted
// answers and faults per route, and a record of every request it received.
// On the same host and port it serves the secure websockets: the account push
// socket ("/push/ws") and the device gateway sockets ("/gateway/<name>"), each
// authenticated by its first frame, with frames enciphered with the session's
// offset unless the session is a debug user's.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace StandIn {

// A CA and a server certificate for "localhost" and 127.0.0.1, as PEM files.
struct Certificates {
    std::string dir;
    std::string caCert;
    std::string caKey;
    std::string serverCert;
    std::string serverKey;

    // Makes a fresh set under dir with the openssl tool; empty fields on failure.
    static Certificates make(const std::string& dir);
    // The set this process trusts: made once, under the test's temporary
    // folder (or the system temp folder), on first use.
    static const Certificates& shared();
};

// Points the client at the shared CA through the environment variable it
// reads once at start-up (unless the variable is already set).
void trustSharedCertificates();

struct Request {
    std::string method;
    std::string path;    // without the query
    std::string query;   // raw text after "?"
    std::multimap<std::string, std::string> params;   // decoded query
    std::map<std::string, std::string> pathParams;    // values of {placeholders}
    std::vector<std::pair<std::string, std::string>> headers; // as received
    std::string body;       // as received
    std::string plainBody;  // deciphered for version-2 sessions, else = body
    std::string token;      // bearer token, when sent
    int offset = -1;        // cipher offset of that token's session, -1 when unknown

    // First header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // plainBody parsed as JSON (a null value when it is not JSON).
    nlohmann::json json() const;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // How the body goes out on a version-2 path: Auto enciphers it with the
    // session's offset and sends "application/octet-stream".
    enum class Cipher { Auto, Plain, Encipher };
    Cipher cipher = Cipher::Auto;

    // Faults.
    int delayMs = 0;                  // stall before answering
    int bytesPerSecond = 0;           // send the body this slowly (0: at once)
    std::optional<size_t> cutAfter;   // announce the full length, close after this many body bytes
    bool dropConnection = false;      // close before any body byte (headers may have gone out)
    size_t largeBody = 0;             // send this many filler bytes in place of body, never held whole
    bool largeBodyUnsized = false;    // ...chunked, without a declared length

    static Reply json(const nlohmann::json& body, int status = 200);
    // The server's error envelope: {"errcode","errmsg","errmsgcn","data"}.
    static Reply error(int status, int errcode, const std::string& errmsg,
                       const std::string& errmsgcn = "", const nlohmann::json& data = nullptr);
    static Reply text(std::string body, std::string contentType = "text/html", int status = 200);
    static Reply empty(int status = 204);
};

using Handler = std::function<Reply(const Request&)>;

enum class SocketKind { Push, Gateway };

// How a frame sent to the client is written: Auto enciphers it with the
// socket's session offset unless the session is a debug user's.
enum class FrameCipher { Auto, Plain, Encipher };

// A frame the client sent on a websocket.
struct SocketFrame {
    SocketKind kind = SocketKind::Push;
    std::string path;       // "/push/ws" or "/gateway/<name>"
    int connection = 0;     // the socket's number (SocketRecord::number)
    std::string deviceId;   // gateway sockets: the authentication frame's device id
    bool auth = false;      // the first frame of its socket
    std::string text;       // as received
    std::string plain;      // deciphered with the session's offset, else = text
};

// One websocket the stand-in accepted.
struct SocketRecord {
    SocketKind kind = SocketKind::Push;
    std::string path;
    int number = 0;            // 1, 2, ... in the order the sockets were accepted
    bool open = true;          // still connected
    bool authenticated = false;
    std::string authFailure;   // why the first frame was refused; "" otherwise
    std::string userId;        // from the authentication frame
    std::string token;
    std::string deviceId;
    int offset = -1;           // the session's cipher offset
    bool debug = false;        // the session is a debug user's: no cipher
};

class OperatorStandIn {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;                       // 0: any free port
        const Certificates* certificates = nullptr; // null: Certificates::shared()
        bool requireToken = true;           // refuse version-2 calls without a known token (401)
    };

    OperatorStandIn();
    explicit OperatorStandIn(Options options);
    ~OperatorStandIn();
    OperatorStandIn(const OperatorStandIn&) = delete;
    OperatorStandIn& operator=(const OperatorStandIn&) = delete;

    bool start();
    void stop();
    bool running() const;

    int port() const;
    std::string hostPort() const;  // "127.0.0.1:<port>", the form a stored domain pair takes
    std::string baseUrl() const;   // "https://127.0.0.1:<port>"
    std::string caFile() const;
    std::string pushUrl() const;   // "wss://127.0.0.1:<port>/push/ws"
    std::string gatewayUrl(const std::string& name) const; // "wss://127.0.0.1:<port>/gateway/<name>"

    // Routes. A path may hold {placeholders}, each matching one segment.
    // A later route for the same method and path replaces the earlier one.
    void on(const std::string& method, const std::string& path, Handler handler);
    void reply(const std::string& method, const std::string& path, Reply reply);
    // The handler of exactly this method and path; empty when there is none.
    Handler handler(const std::string& method, const std::string& path) const;
    // GET (and HEAD) of urlPath answers the file's bytes with Content-Length.
    void serveFile(const std::string& urlPath, const std::string& filePath,
                   const std::string& contentType = "application/octet-stream");
    // Fallback for requests no route matches; default: 404 error envelope.
    void onUnmatched(Handler handler);

    // Version-2 sessions: a token the client may send, with its cipher offset.
    std::string issueToken(int offset);
    void addSession(const std::string& token, int offset);
    // A debug user's session: its sockets carry plain frames both ways.
    void setSessionDebug(const std::string& token, bool debug);

    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string& path) const;
    std::optional<Request> lastRequest() const;
    void clearRequests();

    // Websockets. A socket is authenticated by its first frame:
    //   push:    {"data":{"platform":8,"token":<session>,"user_id":<text>},"id":<digits>,"op":"auth"}
    //   gateway: {"data":{...},"id":<32 lower-case hex digits>,"op":"auth"} with the
    //            members the client writes for a device (see SocketHub.cpp)
    // written compactly with the members in alphabetical order; any other
    // first frame closes the socket with code 4001 and notes why.
    std::vector<SocketRecord> sockets() const;
    // Sockets of that kind (and device, for gateways) open and authenticated.
    int openSockets(SocketKind kind, const std::string& deviceId = {}) const;
    // Every frame the client sent on sockets of that kind, authentication
    // frames included, in arrival order.
    std::vector<SocketFrame> socketFrames(SocketKind kind) const;
    void clearSocketFrames();
    // Called on the stand-in's own thread with every frame a client sends on
    // any socket after its authentication frame (the device side of a media
    // session reads input frames through it). Keep it short; empty removes it.
    void onSocketFrame(std::function<void(const SocketFrame&)> listener);
    // Called on the stand-in's own thread with the record of every socket
    // that closed (a device stops streaming when its client leaves).
    void onSocketClosed(std::function<void(const SocketRecord&)> listener);

    // Sends {"data":data,"op":op} to every open authenticated push socket;
    // returns how many got it.
    int push(const std::string& op, const nlohmann::json& data);
    int pushText(const std::string& text, FrameCipher cipher = FrameCipher::Auto);
    // The same for the gateway sockets of one device.
    int sendGateway(const std::string& deviceId, const std::string& op, const nlohmann::json& data);
    int sendGatewayText(const std::string& deviceId, const std::string& text,
                        FrameCipher cipher = FrameCipher::Auto);
    // Closes the open sockets of that kind (and device, when given) from the
    // server's side: a close frame (code 1001), or abrupt: the connection cut.
    // Returns how many.
    int dropSockets(SocketKind kind, const std::string& deviceId = {}, bool abrupt = false);
    // The next count websocket upgrades (either kind) are answered 503.
    void refuseSockets(int count);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}
