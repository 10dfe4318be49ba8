/*
 * Runs a local HTTPS test server that stands in for the operator's back end. Certificates::make
 * builds a CA and a server certificate with the openssl tool; start() puts a plain httplib server
 * on a loopback port behind a TlsFront, which hands websocket upgrades to a SocketHub and forwards
 * everything else to that server. Every HTTP request lands in Impl::handle, which resolves the
 * bearer token to a cipher offset, picks the newest matching route, records the request, then
 * shapes the reply with its delay, cipher, faults or streamed filler. Routes, sessions and the
 * request log share one mutex, so tests can change them while server threads run; the hub reads
 * sessions through a lookup callback set in the constructor.
 */
#include "OperatorStandIn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <httplib.h>

#include "RequestCipher.h"
#include "SocketHub.h"
#include "TlsFront.h"

namespace StandIn {

namespace {

bool runOpenssl(const QStringList& args)
{
    // Output is merged into one channel so the tool's messages and errors are read together; the
    // process is judged only by how it ended.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl", args);
    // Gives the tool 30 seconds; a process that fails to start or overruns counts as failure, as
    // does a crash or any non-zero exit code.
    if (!p.waitForFinished(30000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::string toLowerAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Splits on every slash and keeps empty pieces, so "/a/b" gives ["", "a", "b"], "/a/" gives ["",
// "a", ""] and "" gives [""]. Keeping them makes a trailing slash a segment of its own that must
// match too.
std::vector<std::string> segments(const std::string& path)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        out.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

// Matches segment by segment with no wildcards that span segments: pattern "/users/{id}" against
// "/users/4%202" gives params {"id": "4 2"}, while "/users/" fails because a placeholder refuses
// an empty segment. params is written only on a match, so a failed attempt leaves the caller's map
// as it was.
bool matchPath(const std::string& pattern, const std::string& path, std::map<std::string, std::string>& params)
{
    const auto p = segments(pattern);
    const auto s = segments(path);
    if (p.size() != s.size())
        return false;
    std::map<std::string, std::string> found;
    for (size_t i = 0; i < p.size(); ++i) {
        const std::string& seg = p[i];
        if (seg.size() >= 2 && seg.front() == '{' && seg.back() == '}') {
            if (s[i].empty())
                return false;
            // Decoded with the plus-to-space rule off, so a '+' in a path segment stays '+'.
            found[seg.substr(1, seg.size() - 2)] = httplib::detail::decode_url(s[i], false);
        } else if (seg != s[i]) {
            return false;
        }
    }
    params = std::move(found);
    return true;
}

// A plain substring test, so the marker counts anywhere in the path, not just at its start.
bool isVersion2(const std::string& path)
{
    return path.find("/api/v2/") != std::string::npos;
}

}

// ---------------------------------------------------------------- certificates

Certificates Certificates::make(const std::string& dirPath)
{
    const QString dir = QString::fromStdString(dirPath);
    QDir().mkpath(dir);
    Certificates c;
    c.dir = dirPath;
    const QString ca = dir + "/ca.pem", caKey = dir + "/ca.key";
    const QString key = dir + "/server.key", csr = dir + "/server.csr", cert = dir + "/server.pem";
    const QString ext = dir + "/server.ext";
    {
        // The extension file is written in its own scope so QFile closes and flushes it before
        // openssl reads it for the signing step.
        QFile f(ext);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                "basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n");
    }
    // "-nodes" writes the keys unencrypted, so no step waits for a passphrase.
    const QStringList ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    // Three steps in order: a self-signed CA with the cert-signing usages, a server key with a
    // signing request for CN=localhost, then the CA signs that request and adds the extension
    // file's names and usages. A failing step stops the chain.
    const bool ok =
        runOpenssl(QStringList { "req", "-x509" } + ec +
                   QStringList { "-keyout", caKey, "-out", ca, "-days", "3650", "-subj",
                                 "/CN=Taldrix Local Operator CA", "-addext",
                                 "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign" }) &&
        runOpenssl(QStringList { "req" } + ec +
                   QStringList { "-keyout", key, "-out", csr, "-subj", "/CN=localhost" }) &&
        runOpenssl({ "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out",
                     cert, "-days", "825", "-extfile", ext });
    if (!ok)
        return {};
    c.caCert = ca.toStdString();
    c.caKey = caKey.toStdString();
    c.serverCert = cert.toStdString();
    c.serverKey = key.toStdString();
    return c;
}

const Certificates& Certificates::shared()
{
    // Built once per process by a function-local static, so the first caller pays for openssl and
    // concurrent first calls wait on one construction. A failed set is kept as it is and never
    // retried. The process id in the folder name keeps test processes running side by side from
    // sharing or overwriting each other's files.
    static const Certificates certs = [] {
        QString base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (base.isEmpty())
            base = QDir::tempPath();
        return make(QString("%1/taldrix-standin/certs-%2")
                        .arg(base)
                        .arg(QCoreApplication::applicationPid())
                        .toStdString());
    }();
    return certs;
}

void trustSharedCertificates()
{
    if (!std::getenv("TALDRIX_EXTRA_CA_FILE"))
        ::setenv("TALDRIX_EXTRA_CA_FILE", Certificates::shared().caCert.c_str(), 1);
}

// ---------------------------------------------------------------- request / reply

std::string Request::header(const std::string& name) const
{
    // Linear scan comparing lower-cased names, so with both "X-A" and "x-a" present the first one
    // received wins.
    const std::string want = toLowerAscii(name);
    for (const auto& h : headers) {
        if (toLowerAscii(h.first) == want)
            return h.second;
    }
    return {};
}

bool Request::hasHeader(const std::string& name) const
{
    const std::string want = toLowerAscii(name);
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return toLowerAscii(h.first) == want; });
}

nlohmann::json Request::json() const
{
    // Parsing is told not to throw, so malformed or empty bodies never raise an exception out of a
    // handler.
    return nlohmann::json::parse(plainBody, nullptr, false);
}

Reply Reply::json(const nlohmann::json& body, int status)
{
    Reply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

Reply Reply::error(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn,
                   const nlohmann::json& data)
{
    // "errmsgcn" appears only when non-empty, but "data" is always present, null unless given.
    nlohmann::json j = { { "errcode", errcode }, { "errmsg", errmsg } };
    if (!errmsgcn.empty())
        j["errmsgcn"] = errmsgcn;
    j["data"] = data;
    return json(j, status);
}

Reply Reply::text(std::string body, std::string contentType, int status)
{
    Reply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

Reply Reply::empty(int status)
{
    Reply r;
    r.status = status;
    // No content type and no body makes handle skip set_content, so the response goes out with
    // neither a body nor a Content-Type header.
    r.contentType.clear();
    return r;
}

// ---------------------------------------------------------------- server

struct Route {
    std::string method;
    std::string path;
    Handler handler;
};

// The public port is the TLS front (TlsFront.h); the routes are served by a
// plain HTTP server behind it on an internal loopback port.
struct OperatorStandIn::Impl {
    // Copied at construction; requireToken and host are read later on server threads and by
    // hostPort.
    Options options;
    Certificates certs;
    // Present only between a successful start() and stop(); start and stop use it as the running
    // flag.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    TlsFront front;
    std::unique_ptr<SocketHub> hub;
    int port = 0;
    // Set by stop() before anything is torn down; pause and the body providers poll it so
    // in-flight answers give up instead of holding stop().
    std::atomic<bool> stopping { false };

    // Guards routes, unmatched, sessions, debugSessions and received, which tests change while
    // server threads and the hub read them.
    mutable std::mutex mutex;
    std::vector<Route> routes;
    Handler unmatched;
    // Bearer token to cipher offset; the same map backs the hub's socket authentication.
    std::map<std::string, int> sessions;
    std::set<std::string> debugSessions;
    std::vector<Request> received;

    // Sleeps in small steps so a stopping server never waits on a stalled answer.
    void pause(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void handle(const httplib::Request& hreq, httplib::Response& hres);
};

void OperatorStandIn::Impl::handle(const httplib::Request& hreq, httplib::Response& hres)
{
    Request req;
    req.method = hreq.method;
    req.path = hreq.path;
    const size_t q = hreq.target.find('?');
    if (q != std::string::npos)
        req.query = hreq.target.substr(q + 1);
    for (const auto& p : hreq.params)
        req.params.emplace(p.first, p.second);
    for (const auto& h : hreq.headers)
        req.headers.emplace_back(h.first, h.second);
    req.body = hreq.body;
    req.plainBody = hreq.body;

    const std::string auth = req.header("Authorization");
    if (auth.rfind("Bearer ", 0) == 0)
        req.token = auth.substr(7);

    Handler handler;
    bool refuse = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // offset stays -1 when the token is absent or unknown, and that -1 is what both the
        // refusal check and the cipher rules test.
        auto s = sessions.find(req.token);
        if (!req.token.empty() && s != sessions.end())
            req.offset = s->second;
        // A version-2 path without a known session is refused even when a route exists, yet the
        // request is still logged below.
        if (isVersion2(req.path) && options.requireToken && req.offset < 0)
            refuse = true;
        // Searched newest first, so a route added later wins over an older overlapping one: with
        // GET "/a/{id}" added before GET "/a/1", a request for "/a/1" reaches the second. HEAD
        // requests that reach here are served by GET routes.
        for (auto it = routes.rbegin(); it != routes.rend() && !handler; ++it) {
            const bool methodOk = it->method == req.method || (req.method == "HEAD" && it->method == "GET");
            if (methodOk && matchPath(it->path, req.path, req.pathParams))
                handler = it->handler;
        }
        if (!handler)
            handler = unmatched;
    }
    // The body is deciphered only for a known session with a non-empty body labelled octet-stream;
    // otherwise plainBody keeps the raw bytes.
    if (req.offset >= 0 && !req.body.empty() &&
        req.header("Content-Type").find("application/octet-stream") != std::string::npos)
        req.plainBody = RequestCipher::decodeWithOffset(req.body, req.offset);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Logged before the handler runs, so a test can see a request whose answer is still
        // stalled or never arrives.
        received.push_back(req);
    }

    // Refusal takes priority over any route; with neither a route nor an unmatched handler the
    // answer is a 404 envelope.
    Reply reply = refuse ? Reply::error(401, 401, "unauthorized", "未登录")
                         : handler ? handler(req)
                                   : Reply::error(404, 404, "not found", "接口不存在");

    // The stall uses pause, so stopping the server cuts it short.
    if (reply.delayMs > 0)
        pause(reply.delayMs);

    // Encipher always applies, using offset 0 when the session is unknown; Auto applies only on
    // version-2 paths with a known session; Plain never does. An empty body is never enciphered.
    const bool encipher = reply.cipher == Reply::Cipher::Encipher ||
        (reply.cipher == Reply::Cipher::Auto && isVersion2(req.path) && req.offset >= 0);
    if (encipher && !reply.body.empty()) {
        reply.body = RequestCipher::encodeWithOffset(reply.body, std::max(req.offset, 0));
        reply.contentType = "application/octet-stream";
    }

    hres.status = reply.status;
    for (const auto& h : reply.headers)
        hres.set_header(h.first.c_str(), h.second);

    // Filler replaces the body, and the other faults are ignored for such replies. With largeBody
    // 100000 the writes are 65536 bytes, then 34464, after which done() ends the stream.
    if (reply.largeBody > 0) {
        // Made as it goes out, a block at a time.
        const size_t total = reply.largeBody;
        auto provide = [this, total](size_t offset, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, 'x');
            if (stopping)
                return false;
            if (offset >= total) {
                sink.done();
                return true;
            }
            return sink.write(block.data(), std::min(block.size(), total - offset));
        };
        if (reply.largeBodyUnsized)
            hres.set_chunked_content_provider(reply.contentType, provide);
        else
            hres.set_content_provider(total, reply.contentType,
                                      [provide](size_t offset, size_t, httplib::DataSink& sink) mutable {
                                          return provide(offset, sink);
                                      });
        return;
    }
    // A cutAfter that holds a value counts as a fault even when it is 0 or equals the body size.
    const bool faulty = reply.dropConnection || reply.cutAfter || reply.bytesPerSecond > 0;
    if (!faulty) {
        if (!reply.body.empty() || !reply.contentType.empty())
            hres.set_content(reply.body, reply.contentType.c_str());
        return;
    }
    // Held by shared_ptr because httplib may copy the provider and calls it after this function
    // has returned.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    // The announced length is always the full body size, while limit is where sending stops: 0 for
    // dropConnection, the cut point, or the whole body when only the rate is limited.
    const size_t limit = reply.dropConnection ? 0 : reply.cutAfter.value_or(body->size());
    const int rate = reply.bytesPerSecond;
    hres.set_content_provider(
        body->size(), reply.contentType,
        [this, body, limit, rate](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= limit || stopping)
                return false; // closes the connection short of the announced length
            size_t n = std::min(length, limit - offset);
            if (rate > 0) {
                // Sends about a tenth of the rate every 100 ms, which approximates the rate per
                // second: 1000 gives 100 bytes per step, while 5 gives 0, which is raised to 1
                // byte per step, about 10 bytes a second.
                n = std::min<size_t>(n, std::max(1, rate / 10));
                pause(100);
            }
            return sink.write(body->data() + offset, n);
        });
}

OperatorStandIn::OperatorStandIn()
    : OperatorStandIn(Options {})
{
}

OperatorStandIn::OperatorStandIn(Options options)
    : d(std::make_unique<Impl>())
{
    d->options = options;
    d->certs = options.certificates ? *options.certificates : Certificates::shared();
    Impl* impl = d.get();
    // The hub authenticates sockets through this callback: an empty or unknown token yields no
    // session; a known one yields its offset and whether the token is marked debug, read under the
    // same mutex as the HTTP side.
    d->hub = std::make_unique<SocketHub>([impl](const std::string& token) -> std::optional<SocketHub::Session> {
        std::lock_guard<std::mutex> lock(impl->mutex);
        const auto it = impl->sessions.find(token);
        if (token.empty() || it == impl->sessions.end())
            return std::nullopt;
        return SocketHub::Session { it->second, impl->debugSessions.count(token) > 0 };
    });
}

OperatorStandIn::~OperatorStandIn()
{
    // Stopping here joins the server thread before Impl's members are destroyed, so no handler
    // runs against a half-destroyed object.
    stop();
}

bool OperatorStandIn::start()
{
    // Calling start() again while started does nothing and reports success.
    if (d->server)
        return true;
    if (d->certs.serverCert.empty())
        return false;
    d->stopping = false;
    d->server = std::make_unique<httplib::Server>();
    d->server->set_tcp_nodelay(true);
    // Clients keep their connections for as many requests as they send, and
    // an idle kept connection holds a server thread: enough threads that the
    // client's busiest moment (every worker thread plus its idle handles)
    // never waits for one.
    d->server->set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    // Each kept-alive connection can hold one of these 128 pool threads.
    d->server->new_task_queue = [] { return new httplib::ThreadPool(128); };
    auto h = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    // Bodies are read whole as they come. Left to itself the server would
    // refuse a form-labelled body above 8 KiB, and a client posts JSON under
    // that label when it names no type (the analytics collector takes whole
    // batches that way); form fields still reach the routes as parameters.
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
        // A copy so the body can be appended; handle then sees it as if httplib had read the body
        // itself.
        httplib::Request full = req;
        const bool whole = read([&full](const char* data, size_t length) {
            full.body.append(data, length);
            return true;
        });
        if (!whole)
            return; // the client went away mid-body
        if (full.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            httplib::detail::parse_query_text(full.body, full.params);
        d->handle(full, res);
    };
    // One catch-all pattern per method sends every path to handle, where the route table does the
    // real matching.
    const std::string any = R"(.*)";
    d->server->Get(any, h);
    d->server->Post(any, withBody);
    d->server->Put(any, withBody);
    d->server->Patch(any, withBody);
    d->server->Delete(any, withBody);
    d->server->Options(any, h);
    // Binds to a free loopback port; a non-positive result means binding failed, and the server is
    // dropped so a later start() can try again.
    const int backendPort = d->server->bind_to_any_port("127.0.0.1");
    if (backendPort <= 0) {
        d->server.reset();
        return false;
    }
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    // Waits at most about one second (500 × 2 ms) for the listener thread to come up; the check
    // below still decides success.
    for (int i = 0; i < 500 && !d->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    TlsFront::Config front;
    front.host = d->options.host;
    front.port = d->options.port;
    front.certFile = d->certs.serverCert;
    front.keyFile = d->certs.serverKey;
    front.backendPort = backendPort;
    SocketHub* hub = d->hub.get();
    // Only GET requests on socket paths become websockets handled by the hub; everything else the
    // front forwards to backendPort.
    front.isSocketRequest = [](const std::string& method, const std::string& path) {
        return method == "GET" && SocketHub::isSocketPath(path);
    };
    front.takeSocket = [hub](QTcpSocket* socket) { hub->take(socket); };
    front.onStart = [hub] { hub->open(); };
    front.onStop = [hub] { hub->close(); };
    if (!d->server->is_running() || !d->front.start(front)) {
        stop();
        return false;
    }
    // Taken from the front, so an Options port of 0 becomes the port actually bound.
    d->port = d->front.port();
    return true;
}

void OperatorStandIn::stop()
{
    if (!d->server)
        return;
    // Order matters: the flag first so stalled answers and streams end, then the front so no new
    // traffic arrives, then the backend, then the join. port keeps its last value after stopping.
    d->stopping = true;
    d->front.stop();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
}

bool OperatorStandIn::running() const
{
    return d->server && d->server->is_running() && d->front.running();
}

int OperatorStandIn::port() const
{
    return d->port;
}

std::string OperatorStandIn::hostPort() const
{
    // Built from the configured host, not from anything the front reports.
    return d->options.host + ":" + std::to_string(d->port);
}

std::string OperatorStandIn::baseUrl() const
{
    return "https://" + hostPort();
}

std::string OperatorStandIn::caFile() const
{
    return d->certs.caCert;
}

std::string OperatorStandIn::pushUrl() const
{
    return "wss://" + hostPort() + "/push/ws";
}

std::string OperatorStandIn::gatewayUrl(const std::string& name) const
{
    return "wss://" + hostPort() + "/gateway/" + name;
}

void OperatorStandIn::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Only an exact method and path string pair is replaced; "/a/{id}" and "/a/{x}" are different
    // routes that both stay.
    d->routes.erase(std::remove_if(d->routes.begin(), d->routes.end(),
                                   [&](const Route& r) { return r.method == method && r.path == path; }),
                    d->routes.end());
    d->routes.push_back({ method, path, std::move(handler) });
}

Handler OperatorStandIn::handler(const std::string& method, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Compares the stored pattern text exactly and does no placeholder matching.
    for (const Route& r : d->routes)
        if (r.method == method && r.path == path)
            return r.handler;
    return {};
}

void OperatorStandIn::reply(const std::string& method, const std::string& path, Reply reply)
{
    // The reply is captured by value, so every request gets its own copy of the same answer.
    on(method, path, [reply](const Request&) { return reply; });
}

void OperatorStandIn::serveFile(const std::string& urlPath, const std::string& filePath,
                                const std::string& contentType)
{
    on("GET", urlPath, [filePath, contentType](const Request&) {
        // The file is read on each request, so changes made to it between requests are served; a
        // file that cannot be opened gives the 404 envelope.
        QFile f(QString::fromStdString(filePath));
        if (!f.open(QIODevice::ReadOnly))
            return Reply::error(404, 404, "no such file");
        const QByteArray data = f.readAll();
        return Reply::text(std::string(data.constData(), static_cast<size_t>(data.size())), contentType);
    });
}

void OperatorStandIn::onUnmatched(Handler handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->unmatched = std::move(handler);
}

std::string OperatorStandIn::issueToken(int offset)
{
    static std::mt19937_64 rng { std::random_device {}() };
    static std::mutex rngMutex;
    std::string token;
    {
        std::lock_guard<std::mutex> lock(rngMutex);
        static const char hex[] = "0123456789abcdef";
        // Forty characters, each taken from the generator's low four bits; a repeated token would
        // simply replace the earlier session's offset.
        for (int i = 0; i < 40; ++i)
            token += hex[rng() % 16];
    }
    addSession(token, offset);
    return token;
}

void OperatorStandIn::addSession(const std::string& token, int offset)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Assignment, so adding a known token again changes its offset for later requests and socket
    // authentications.
    d->sessions[token] = offset;
}

void OperatorStandIn::setSessionDebug(const std::string& token, bool debug)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The token need not have a session yet; the flag is only consulted when the hub looks a
    // session up.
    if (debug)
        d->debugSessions.insert(token);
    else
        d->debugSessions.erase(token);
}

std::vector<Request> OperatorStandIn::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a copy, so callers can inspect it while new requests keep arriving.
    return d->received;
}

std::vector<Request> OperatorStandIn::requestsTo(const std::string& path) const
{
    std::vector<Request> out;
    std::lock_guard<std::mutex> lock(d->mutex);
    // Compares the path without its query, so "/x?a=1" and "/x?a=2" both count for "/x".
    std::copy_if(d->received.begin(), d->received.end(), std::back_inserter(out),
                 [&](const Request& r) { return r.path == path; });
    return out;
}

std::optional<Request> OperatorStandIn::lastRequest() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->received.empty())
        return std::nullopt;
    return d->received.back();
}

void OperatorStandIn::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->received.clear();
}

// ---------------------------------------------------------------- websockets

std::vector<SocketRecord> OperatorStandIn::sockets() const
{
    return d->hub->records();
}

int OperatorStandIn::openSockets(SocketKind kind, const std::string& deviceId) const
{
    const auto records = d->hub->records();
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const SocketRecord& r) {
        // An empty deviceId counts sockets of every device; closed or unauthenticated sockets
        // never count.
        return r.kind == kind && r.open && r.authenticated && (deviceId.empty() || r.deviceId == deviceId);
    }));
}

std::vector<SocketFrame> OperatorStandIn::socketFrames(SocketKind kind) const
{
    return d->hub->frames(kind);
}

void OperatorStandIn::clearSocketFrames()
{
    d->hub->clearFrames();
}

void OperatorStandIn::onSocketFrame(std::function<void(const SocketFrame&)> listener)
{
    d->hub->setFrameListener(std::move(listener));
}

void OperatorStandIn::onSocketClosed(std::function<void(const SocketRecord&)> listener)
{
    d->hub->setCloseListener(std::move(listener));
}

int OperatorStandIn::push(const std::string& op, const nlohmann::json& data)
{
    // nlohmann::json keeps object members sorted, so this dumps compactly as
    // {"data":...,"op":...}.
    return pushText(nlohmann::json { { "op", op }, { "data", data } }.dump());
}

int OperatorStandIn::pushText(const std::string& text, FrameCipher cipher)
{
    int sent = 0;
    SocketHub* hub = d->hub.get();
    // The send is passed to the front's runInThread; the count is captured by reference and
    // returned once that call returns. An empty device id is passed for push sockets.
    d->front.runInThread([&] { sent = hub->send(SocketKind::Push, {}, text, cipher); });
    return sent;
}

int OperatorStandIn::sendGateway(const std::string& deviceId, const std::string& op, const nlohmann::json& data)
{
    return sendGatewayText(deviceId, nlohmann::json { { "op", op }, { "data", data } }.dump());
}

int OperatorStandIn::sendGatewayText(const std::string& deviceId, const std::string& text, FrameCipher cipher)
{
    int sent = 0;
    SocketHub* hub = d->hub.get();
    d->front.runInThread([&] { sent = hub->send(SocketKind::Gateway, deviceId, text, cipher); });
    return sent;
}

int OperatorStandIn::dropSockets(SocketKind kind, const std::string& deviceId, bool abrupt)
{
    int dropped = 0;
    SocketHub* hub = d->hub.get();
    // Same pattern as the sends: the hub's drop runs through runInThread and its count comes back
    // through a captured local.
    d->front.runInThread([&] { dropped = hub->drop(kind, deviceId, abrupt); });
    return dropped;
}

void OperatorStandIn::refuseSockets(int count)
{
    // The front keeps the count and answers upgrades itself, so refused sockets never reach the
    // hub.
    d->front.refuseSockets(count);
}

}
