#include "AdbService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

using nlohmann::json;

namespace {

const char* const kStatusPath = "/api/v2/doruvidivaz/adb_status";
const char* const kTokenPath = "/api/v2/doruvidivaz/tokens/{scene}";
const char* const kDevicesPath = "/api/v2/doruvidivaz/devices";
// Limits on what a peer can make this side read: a proxy line with no line feed within 4096 bytes,
// or an ADB payload over 1 MiB, ends the connection instead of growing a buffer.
constexpr size_t kMaxRequestLine = 4096;
constexpr uint32_t kMaxPayload = 1024 * 1024;

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a closed peer
// into a failure return instead of a SIGPIPE that would end the test process.
bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes or fails; a 0 from recv (the peer closed) fails like an error, so a
// cut-off header is never taken as whole.
bool readExact(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads one byte at a time so that nothing past the line feed is taken from the socket, where it
// would be lost to the tunnel that follows on the same connection. The line feed is dropped, but a
// carriage return would stay.
bool readLine(int fd, std::string& line)
{
    line.clear();
    char c = 0;
    while (line.size() < kMaxRequestLine) {
        if (::recv(fd, &c, 1, 0) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

int listenLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// TCP_NODELAY keeps small ADB messages from being held back by Nagle's algorithm. Returns -1 when
// nothing listens on the port.
int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

// Copies bytes both ways until either side ends.
void splice(int a, int b)
{
    char buf[16384];
    pollfd fds[2] = { { a, POLLIN, 0 }, { b, POLLIN, 0 } };
    for (;;) {
        // Waits with no timeout; only a closing side, or the shutdowns done by Acceptor::stop,
        // wakes it.
        if (::poll(fds, 2, -1) < 0)
            break;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof(buf), 0);
            if (n <= 0 || !writeAll(fds[1 - i].fd, buf, static_cast<size_t>(n)))
                done = true;
        }
        // Shutting both sockets down afterwards makes each peer see the tunnel end; closing the
        // fds is left to their owners.
        if (done)
            break;
    }
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
}

// A loopback listener whose connections each run on a thread of their own.
class Acceptor {
public:
    using Handler = std::function<void(int fd)>;

    // Listens before the accept thread starts, so port() is valid as soon as this returns true.
    // Each accepted fd goes to the handler on its own thread and is closed here once the handler
    // returns.
    bool start(Handler handler)
    {
        m_fd = listenLoopback(m_port);
        if (m_fd < 0)
            return false;
        m_handler = std::move(handler);
        m_thread = std::thread([this] { acceptLoop(); });
        return true;
    }

    int port() const { return m_port; }

    // The order matters. Shutting down the listening socket wakes accept4, so the accept thread
    // can be joined. Only after that are the open connections shut down, which makes handlers
    // blocked in recv or poll return so their threads can join. Joining outside the lock lets
    // finishing handlers take m_mutex in track().
    void stop()
    {
        if (m_fd < 0)
            return;
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
            threads.swap(m_threads);
        }
        for (auto& t : threads)
            t.join();
        ::close(m_fd);
        m_fd = -1;
    }

    // Lets connection handlers register the other end of a tunnel, so that
    // stop() ends it too.
    void track(int fd, bool add)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (add)
            m_open.insert(fd);
        else
            m_open.erase(fd);
    }

    ~Acceptor() { stop(); }

private:
    void acceptLoop()
    {
        // Retries after EINTR or ECONNABORTED; any other failure, or one caused by stop(), ends
        // the loop.
        while (!m_stopping) {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (m_stopping || (errno != EINTR && errno != ECONNABORTED))
                    return;
                continue;
            }
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            std::lock_guard<std::mutex> lock(m_mutex);
            // m_stopping is checked again under the lock that stop() takes, so a client accepted
            // during shutdown is closed instead of getting a thread.
            if (m_stopping) {
                ::close(client);
                return;
            }
            m_open.insert(client);
            m_threads.emplace_back([this, client] {
                m_handler(client);
                // The fd leaves m_open before it is closed, so stop() never shuts down an fd
                // number that may already have been reused.
                track(client, false);
                ::close(client);
            });
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    Handler m_handler;
    std::thread m_thread;
    std::mutex m_mutex;
    std::set<int> m_open;
    // Every handler thread started is kept here and joined only in stop().
    std::vector<std::thread> m_threads;
};

// ---- the ADB wire protocol of one device ----

constexpr uint32_t kCnxn = 0x4e584e43;
constexpr uint32_t kOpen = 0x4e45504f;
constexpr uint32_t kOkay = 0x59414b4f;
constexpr uint32_t kClse = 0x45534c43;
constexpr uint32_t kWrte = 0x45545257;
constexpr uint32_t kVersion = 0x01000001;

struct AdbMessage {
    uint32_t command = 0;
    uint32_t arg0 = 0;
    uint32_t arg1 = 0;
    std::string data;
};

// Little-endian order whatever the host's byte order, as the ADB header is laid out.
void putLe(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t getLe(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The header holds six 32-bit words: command, arg0, arg1, payload length, checksum (not checked
// here) and the command with every bit flipped. A wrong last word, or a length over kMaxPayload,
// fails before any payload buffer is allocated.
bool readMessage(int fd, AdbMessage& m)
{
    unsigned char h[24];
    if (!readExact(fd, h, sizeof(h)))
        return false;
    m.command = getLe(h);
    m.arg0 = getLe(h + 4);
    m.arg1 = getLe(h + 8);
    const uint32_t length = getLe(h + 12);
    if (getLe(h + 20) != (m.command ^ 0xffffffffu) || length > kMaxPayload)
        return false;
    m.data.assign(length, '\0');
    return length == 0 || readExact(fd, &m.data[0], length);
}

// The checksum is the plain byte sum of the payload; for example, "ab" gives 97 + 98 = 195.
bool sendMessage(int fd, uint32_t command, uint32_t arg0, uint32_t arg1, const std::string& data = {})
{
    unsigned char h[24];
    uint32_t sum = 0;
    for (unsigned char c : data)
        sum += c;
    putLe(h, command);
    putLe(h + 4, arg0);
    putLe(h + 8, arg1);
    putLe(h + 12, static_cast<uint32_t>(data.size()));
    putLe(h + 16, sum);
    putLe(h + 20, command ^ 0xffffffffu);
    return writeAll(fd, h, sizeof(h)) && (data.empty() || writeAll(fd, data.data(), data.size()));
}

// For example, "echo" gives a bare line feed, "echo hi there" gives "hi there\n", and anything
// else gives a not-found message.
std::string runShell(const std::string& command)
{
    if (command == "echo")
        return "\n";
    if (command.rfind("echo ", 0) == 0)
        return command.substr(5) + "\n";
    return "/system/bin/sh: " + command + ": inaccessible or not found\n";
}

}

// Shared by the HTTP routes, the listener threads and the test accessors; the recorded and
// scripted data are read and written with mutex held.
struct AdbService::State {
    using Clock = std::chrono::steady_clock;

    mutable std::mutex mutex;
    std::condition_variable released;
    std::string status;
    // When status lapses; the epoch's start: never.
    Clock::time_point lapsesAt {};
    Clock::duration clockAhead {}; // time passed on top of the clock's own (tests)
    // Every posted status in arrival order, recorded before any hold.
    std::vector<std::string> writes;
    std::function<void(const std::string&)> onWrite;
    bool holdWrites = false;
    int heldWrites = 0;
    std::vector<std::string> tokens;
    // Tokens at indexes below this are refused; with 2, the first two issued get "ERR auth" and
    // the third opens.
    int refuseFirst = 0;
    std::set<std::string> refused;
    std::map<std::string, std::unique_ptr<Acceptor>> devices; // by device id
    std::map<std::string, std::vector<std::string>> shells;
    std::vector<std::string> proxyRequests;
    Acceptor proxy;
    bool running = false;
    std::mt19937 rng { std::random_device {}() };

    // Every deadline check goes through this, so passTime moves deadlines at once: with expire 30,
    // passTime(31s) makes the next read find the status gone.
    Clock::time_point now() const { return Clock::now() + clockAhead; }
    // The lock as it stands now, lapsed when its time is up (mutex held).
    const std::string& currentStatus();
    // Sets the lock for expire seconds; 0 or less: until the next write (mutex held).
    void setStatus(const std::string& value, int expire);

    int ensureDevice(const std::string& id);
    void serveDevice(const std::string& id, int fd);
    void serveProxy(int fd);
    std::string deviceOf(const std::string& destination) const;
};

const std::string& AdbService::State::currentStatus()
{
    // Lapses lazily: the status is cleared on the first read at or after lapsesAt.
    if (!status.empty() && lapsesAt != Clock::time_point {} && now() >= lapsesAt) {
        status.clear();
        lapsesAt = {};
    }
    return status;
}

void AdbService::State::setStatus(const std::string& value, int expire)
{
    status = value;
    lapsesAt = expire > 0 ? now() + std::chrono::seconds(expire) : Clock::time_point {};
}

// Creates the device's endpoint on the first call and returns the same port later; returns 0 when
// it cannot listen.
int AdbService::State::ensureDevice(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = devices[id];
    if (!slot) {
        auto acceptor = std::make_unique<Acceptor>();
        if (!acceptor->start([this, id](int fd) { serveDevice(id, fd); }))
            return 0;
        slot = std::move(acceptor);
    }
    return slot->port();
}

// Plays the device side of one ADB connection until the host closes it or sends a bad header.
// closing maps each shell stream's id here to the host's id, so that the host's OKAY for the
// output can be answered with CLSE.
void AdbService::State::serveDevice(const std::string& id, int fd)
{
    uint32_t nextId = 1;
    std::map<uint32_t, uint32_t> closing; // our stream id -> the host's
    AdbMessage m;
    while (readMessage(fd, m)) {
        switch (m.command) {
        case kCnxn: {
            // Answers with the lower of the host's version and kVersion, plus a banner whose model
            // carries the device id.
            const uint32_t version = std::min(m.arg0, kVersion);
            const std::string banner = "device::ro.product.name=standin;ro.product.model=StandIn_" + id
                + ";ro.product.device=standin;features=";
            if (!sendMessage(fd, kCnxn, version, 256 * 1024, banner))
                return;
            break;
        }
        case kOpen: {
            // The service name ends at the first NUL; any service not starting with "shell:" is
            // closed at once with local id 0.
            std::string service = m.data.substr(0, m.data.find('\0'));
            if (service.rfind("shell:", 0) != 0) {
                sendMessage(fd, kClse, 0, m.arg0);
                break;
            }
            const std::string command = service.substr(6);
            {
                std::lock_guard<std::mutex> lock(mutex);
                shells[id].push_back(command);
            }
            // Ids here start at 1 on each connection; the host's id comes in arg0 of its OPEN.
            const uint32_t mine = nextId++;
            closing[mine] = m.arg0;
            // The whole output goes out as one WRTE right after OKAY; the stream stays open until
            // the host acknowledges it.
            if (!sendMessage(fd, kOkay, mine, m.arg0) || !sendMessage(fd, kWrte, mine, m.arg0, runShell(command)))
                return;
            break;
        }
        case kOkay: {
            // The host took the output: the command is done.
            const auto it = closing.find(m.arg1);
            // The host's OKAY names our stream in arg1; an OKAY for an unknown or already closed
            // stream is ignored.
            if (it != closing.end()) {
                sendMessage(fd, kClse, it->first, it->second);
                closing.erase(it);
            }
            break;
        }
        case kWrte:
            // Host writes are acknowledged with the two ids swapped, and their data is dropped.
            sendMessage(fd, kOkay, m.arg1, m.arg0);
            break;
        default:
            break;
        }
    }
}

std::string AdbService::State::deviceOf(const std::string& destination) const
{
    const auto colon = destination.rfind(':');
    if (colon == std::string::npos || destination.substr(0, colon) != "127.0.0.1")
        return {};
    const std::string port = destination.substr(colon + 1);
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [id, acceptor] : devices) {
        if (std::to_string(acceptor->port()) == port)
            return id;
    }
    return {};
}

void AdbService::State::serveProxy(int fd)
{
    std::string line;
    if (!readLine(fd, line))
        return;
    // Parsed without exceptions; a line that is not a JSON object ends the connection with no
    // answer.
    const json request = json::parse(line, nullptr, false);
    if (!request.is_object())
        return;
    const std::string password = request.value("password", "");
    const std::string destination = request.value("destination", "");
    const bool check = request.value("check", false);
    // Called before taking mutex, because deviceOf takes it itself and std::mutex is not
    // recursive.
    const std::string id = deviceOf(destination);
    std::string answer = "OK";
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Every request is recorded, refused ones too, before the checks.
        proxyRequests.push_back((check ? "check " : "open ") + destination);
        const auto token = std::find(tokens.begin(), tokens.end(), password);
        // Checked in this order: token, then destination, then scripted refusal; an empty password
        // is refused outright.
        if (password.empty() || token == tokens.end() || token - tokens.begin() < refuseFirst)
            answer = "ERR auth";
        else if (id.empty())
            answer = "ERR unreachable";
        else if (refused.count(id))
            answer = "ERR refused";
        else
            port = devices.at(id)->port();
    }
    // A check gets only the answer and no tunnel, even when the answer is OK.
    if (answer != "OK" || check) {
        writeAll(fd, (answer + "\n").data(), answer.size() + 1);
        return;
    }
    // An endpoint that has stopped listening since the lookup still yields ERR unreachable.
    const int device = connectLoopback(port);
    if (device < 0) {
        writeAll(fd, "ERR unreachable\n", 16);
        return;
    }
    // Tracked on the proxy Acceptor so that its stop() also shuts down this end, which ends the
    // splice.
    proxy.track(device, true);
    if (writeAll(fd, "OK\n", 3))
        splice(fd, device);
    proxy.track(device, false);
    ::close(device);
}

AdbService::AdbService()
    : d(std::make_shared<State>())
{
}

AdbService::~AdbService()
{
    stop();
}

bool AdbService::start()
{
    // A second start while running returns true without listening again.
    if (d->running)
        return true;
    State* s = d.get();
    // A raw pointer is enough here: the proxy Acceptor is a member of the same State, and its
    // threads are joined in stop().
    d->running = d->proxy.start([s](int fd) { s->serveProxy(fd); });
    return d->running;
}

void AdbService::stop()
{
    // Releasing held posts first means none of them sits out its 60-second wait.
    releaseLockWrites();
    d->proxy.stop();
    // The device map is swapped out under the lock and destroyed outside it, because each
    // Acceptor's stop joins handler threads that take mutex to record shell commands.
    std::map<std::string, std::unique_ptr<Acceptor>> devices;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        devices.swap(d->devices);
    }
    devices.clear();
    d->running = false;
}

std::string AdbService::proxyAddr() const
{
    // Gives port 0 until start() has run.
    return "127.0.0.1:" + std::to_string(d->proxy.port());
}

void AdbService::install(OperatorStandIn& server)
{
    // The routes hold the State through a shared pointer, so it stays valid for them even if the
    // server outlives this object.
    const std::shared_ptr<State> s = d;
    server.on("GET", kStatusPath, [s](const Request&) {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Reading through currentStatus also lapses a status whose time is up.
        return Reply::json({ { "status", s->currentStatus() } });
    });
    server.on("POST", kStatusPath, [s](const Request& r) {
        const json body = r.json();
        const std::string status = body.is_object() ? body.value("status", "") : std::string();
        const json expireField = body.is_object() ? body.value("expire", json()) : json();
        // expire counts only as a JSON integer; if it is missing, a string or a fraction it
        // becomes 0, and the status holds until the next post.
        const int expire = expireField.is_number_integer() ? expireField.get<int>() : 0;
        std::unique_lock<std::mutex> lock(s->mutex);
        // Recorded before the hold, so a test sees a held post in lockWrites() while its answer is
        // still pending.
        s->writes.push_back(status);
        if (s->holdWrites) {
            ++s->heldWrites;
            // Waits for releaseLockWrites for at most 60 seconds, with the mutex released while
            // waiting.
            s->released.wait_for(lock, std::chrono::seconds(60), [&] { return !s->holdWrites; });
            --s->heldWrites;
        }
        // last_status is the status before this post, after any lapse.
        const std::string last = s->currentStatus();
        s->setStatus(status, expire);
        // The callback is copied and run after unlocking, so it can call back into this service
        // without deadlocking on mutex.
        const auto told = s->onWrite;
        lock.unlock();
        if (told)
            told(status);
        return Reply::json({ { "last_status", last } });
    });
    // Keeps the token route installed before, so scenes other than "adb" still reach it; with no
    // earlier route they get 404.
    const Handler others = server.handler("GET", kTokenPath);
    server.on("GET", kTokenPath, [s, others](const Request& r) {
        const auto scene = r.pathParams.find("scene");
        if (scene == r.pathParams.end() || scene->second != "adb") {
            if (others)
                return others(r);
            return Reply::error(404, 404, "no such scene");
        }
        std::lock_guard<std::mutex> lock(s->mutex);
        // The first token looks like "adb-1-<random>" and the second like "adb-2-<random>"; the
        // count keeps them unique within a run.
        const std::string token = "adb-" + std::to_string(s->tokens.size() + 1) + "-" + std::to_string(s->rng());
        s->tokens.push_back(token);
        return Reply::json({ { "token", token }, { "expire", 3600 } });
    });
    const Handler devices = server.handler("GET", kDevicesPath);
    // With no device-list route installed earlier, nothing is wrapped.
    if (!devices)
        return;
    // Taken once here, so the proxy must already be listening or the list carries port 0.
    const std::string proxy = proxyAddr();
    server.on("GET", kDevicesPath, [s, devices, proxy](const Request& r) {
        Reply reply = devices(r);
        // Error replies, and bodies without a devices array, pass through unchanged.
        if (reply.status != 200)
            return reply;
        json body = json::parse(reply.body, nullptr, false);
        if (!body.is_object() || !body.contains("devices") || !body["devices"].is_array())
            return reply;
        for (auto& dev : body["devices"]) {
            if (!dev.is_object() || dev.value("is_accredited_device", false))
                continue;
            const std::string id = dev.value("id", "");
            // The first listing of an id creates its endpoint, and later listings reuse the same
            // port.
            const int port = id.empty() ? 0 : s->ensureDevice(id);
            if (port == 0)
                continue;
            dev["adb_proxy"] = proxy;
            dev["agent"] = "127.0.0.1";
            dev["port"] = port;
        }
        reply.body = body.dump();
        return reply;
    });
}

std::string AdbService::lockStatus() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->currentStatus();
}

void AdbService::setLockStatus(const std::string& status, int expire)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->setStatus(status, expire);
}

void AdbService::passTime(std::chrono::milliseconds time)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->clockAhead += time;
}

std::chrono::milliseconds AdbService::lockTimeLeft() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // currentStatus runs first, so a status already past its deadline counts as free instead of
    // giving a negative time.
    if (d->currentStatus().empty())
        return std::chrono::milliseconds(0);
    if (d->lapsesAt == State::Clock::time_point {})
        return std::chrono::milliseconds::max();
    return std::chrono::duration_cast<std::chrono::milliseconds>(d->lapsesAt - d->now());
}

void AdbService::onLockWrite(std::function<void(const std::string& status)> told)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->onWrite = std::move(told);
}

std::vector<std::string> AdbService::lockWrites() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->writes;
}

void AdbService::holdLockWrites()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->holdWrites = true;
}

void AdbService::releaseLockWrites()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->holdWrites = false;
    }
    // Waiters are woken after the lock is dropped; their predicate rereads holdWrites, so none
    // misses the change.
    d->released.notify_all();
}

int AdbService::heldLockWrites() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->heldWrites;
}

std::vector<std::string> AdbService::issuedTokens() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->tokens;
}

void AdbService::refuseFirstTokens(int n)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->refuseFirst = n;
}

void AdbService::refuseDevice(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->refused.insert(deviceId);
}

int AdbService::devicePort(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->devices.find(deviceId);
    // 0 for an id that no device list has named yet.
    return it == d->devices.end() ? 0 : it->second->port();
}

std::vector<std::string> AdbService::shellCommands(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->shells.find(deviceId);
    return it == d->shells.end() ? std::vector<std::string> {} : it->second;
}

std::vector<std::string> AdbService::proxyRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->proxyRequests;
}

}
