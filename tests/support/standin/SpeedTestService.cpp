/*
 * Serves the media-server list route and runs TCP listeners for ping tests. The tunable answer
 * (list, failure, delay) and the request count live in one State behind one mutex. install gives
 * the route a shared_ptr to that State, so the server's threads read what tests set later. Ping
 * listeners accept on a thread of their own, while silent listeners are built on the calling
 * thread and fill their own accept queue. Both are kept by port until the service is destroyed,
 * which stops and joins the threads.
 */
#include "SpeedTestService.h"

#include "Ports.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <future>
#include <thread>
#include <vector>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace StandIn {

using nlohmann::json;

namespace {
const char* const kMediaServers = "/api/v2/media-servers";
// Each accept wait lasts at most this long, so a stop request is noticed within about 20 ms.
constexpr int kPollMs = 20;
// A filler connection that has not completed in this time found the queue full.
constexpr int kFillerWaitMs = 150;
constexpr int kMaxFillers = 1000;
}

// An accepting listener runs on a thread of its own, so it answers whatever
// the test's event loop is doing.
struct SpeedTestService::Listener {
    // Set by the destructor and checked by the accept loop between waits.
    std::atomic<bool> stop { false };
    // Incremented on the listener's thread and read by accepted(); a silent listener never changes
    // it.
    std::atomic<int> accepted { 0 };
    std::thread thread;
    // Silent listeners: the server and the connections that fill its queue,
    // owned by the thread that made them.
    std::unique_ptr<QTcpServer> silent;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
};

struct SpeedTestService::State {
    struct Failure {
        int status;
        int errcode;
        std::string errmsg;
        std::string errmsgcn;
    };
    mutable std::mutex mutex;
    json servers = json::array();
    std::optional<Failure> failure;
    int delayMs = 0;
    int requests = 0;
    std::map<int, std::unique_ptr<Listener>> listeners;

    // Counts every request, failed or not, and builds the reply from the values at that moment. A
    // failure set by fail() wins over the list until succeed(). The delay travels in the reply and
    // is not slept here.
    Reply answer()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++requests;
        Reply reply = failure ? Reply::error(failure->status, failure->errcode, failure->errmsg, failure->errmsgcn)
                              : Reply::json(servers);
        reply.delayMs = delayMs;
        return reply;
    }
};

SpeedTestService::SpeedTestService()
    : d(std::make_shared<State>())
{
}

// The accept loops never take this mutex, so joining while holding it cannot wait on this thread.
// Silent listeners have no thread and close when the map is cleared.
SpeedTestService::~SpeedTestService()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (auto& entry : d->listeners) {
        entry.second->stop = true;
        if (entry.second->thread.joinable())
            entry.second->thread.join();
    }
    d->listeners.clear();
}

void SpeedTestService::install(OperatorStandIn& server) const
{
    // The copied shared_ptr keeps the state alive for the route after this object is gone.
    const std::shared_ptr<State> s = d;
    server.on("GET", kMediaServers, [s](const Request&) { return s->answer(); });
}

void SpeedTestService::setServers(json servers)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->servers = std::move(servers);
}

void SpeedTestService::fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure = State::Failure { status, errcode, errmsg, errmsgcn };
}

void SpeedTestService::succeed()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure.reset();
}

void SpeedTestService::setDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delayMs = ms;
}

int SpeedTestService::listRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

int SpeedTestService::addPingListener()
{
    auto listener = std::make_unique<Listener>();
    std::promise<int> ready;
    auto port = ready.get_future();
    Listener* l = listener.get();
    // ready is captured by reference because port.get() below blocks until the thread has
    // published a value through it.
    listener->thread = std::thread([l, &ready] {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            ready.set_value(0);
            return;
        }
        ready.set_value(server.serverPort());
        while (!l->stop) {
            if (!server.waitForNewConnection(kPollMs))
                continue;
            // All pending connections are drained on each wake-up, and each is counted before it
            // is closed at once.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++l->accepted;
                socket->abort();
                delete socket;
            }
        }
    });
    const int p = port.get();
    std::lock_guard<std::mutex> lock(d->mutex);
    d->listeners[p] = std::move(listener);
    return p;
}

int SpeedTestService::addSilentListener()
{
    auto listener = std::make_unique<Listener>();
    listener->silent = std::make_unique<QTcpServer>();
    if (!listener->silent->listen(QHostAddress::LocalHost, 0))
        return 0;
    // Nothing is ever taken from the queue: once the kernel's accept queue is
    // full, it drops every further handshake.
    listener->silent->pauseAccepting();
    const quint16 port = listener->silent->serverPort();
    // Stops at the first filler that does not connect within 150 ms. For example, if the queue
    // holds 5 connections, the sixth times out and 5 fillers are kept.
    for (int i = 0; i < kMaxFillers; ++i) {
        auto filler = std::make_unique<QTcpSocket>();
        filler->connectToHost(QHostAddress::LocalHost, port);
        if (!filler->waitForConnected(kFillerWaitMs))
            break;
        listener->fillers.push_back(std::move(filler));
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    d->listeners[port] = std::move(listener);
    return port;
}

int SpeedTestService::accepted(int port) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->listeners.find(port);
    return it == d->listeners.end() ? 0 : it->second->accepted.load();
}

int SpeedTestService::closedPort()
{
    return unusedPort();
}

std::string SpeedTestService::pingUrl(int port)
{
    return "https://127.0.0.1:" + std::to_string(port) + "/ping";
}

json SpeedTestService::mediaServer(const std::string& region, const std::string& pingUrl)
{
    // The address is always loopback and speed_url is empty; region also serves as the name.
    return { { "region", region },
             { "ip", "127.0.0.1" },
             { "name", region },
             { "ping_url", pingUrl },
             { "speed_url", "" },
             { "latency_recommended", 60 },
             { "latency_required", 150 },
             { "no_speed_test", false },
             { "no_latency_block", false } };
}

}
