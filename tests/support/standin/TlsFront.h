#pragma once
// The stand-in's public port: a TLS endpoint in a thread of its own that reads
// the first request line of each connection and either hands the decrypted
// socket to the websocket side (the push and gateway paths, which share the
// REST API's host and port) or relays the bytes both ways to the plain HTTP
// server on an internal loopback port. Whatever that server does to a
// connection (stalls, slow or cut bodies, drops) reaches the client as it is:
// the relay closes the client's side when the backend closes.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QObject;
class QTcpSocket;
class QThread;

namespace StandIn {

class TlsFront {
public:
    struct Config {
        std::string host = "127.0.0.1";
        int port = 0;              // 0: any free port
        std::string certFile;      // PEM
        std::string keyFile;       // PEM
        int backendPort = 0;       // plain HTTP on 127.0.0.1
        // Front thread: true when a request line belongs to the websocket side.
        std::function<bool(const std::string& method, const std::string& path)> isSocketRequest;
        // Front thread: takes over such a socket (its request still unread).
        std::function<void(QTcpSocket*)> takeSocket;
        // Front thread, once after listening / before closing.
        std::function<void()> onStart;
        std::function<void()> onStop;
    };

    TlsFront();
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    bool start(Config config);
    void stop();
    bool running() const;
    int port() const;

    // Runs fn on the front thread and waits for it; fn runs at once when
    // called from that thread. False when the front is not running.
    bool runInThread(const std::function<void()>& fn);

    // The next count websocket upgrade requests are answered 503.
    void refuseSockets(int count);

    // Internal state shared with the front thread's objects.
    struct Shared;

private:
    void stopLocked();

    std::shared_ptr<Shared> m_shared;
    // Held by start, stop and callers waiting on the front thread (never by
    // the front thread itself), so nobody waits on a thread that has quit.
    std::mutex m_lifecycle;
    QThread* m_thread = nullptr;
    std::atomic<QThread*> m_running { nullptr }; // m_thread, readable without the lock
    QObject* m_context = nullptr; // lives in m_thread
    int m_port = 0;
};

}
