#include "FilePlatform.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

#include "TlsFront.h"

namespace StandIn {

namespace {

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower
// as negative values.
std::string lowerAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The reason phrase for the status line; a status not listed here goes out with the phrase
// "Status".
const char* reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Largest head a request may have before the connection is refused.
constexpr int kMaxHead = 64 * 1024;

}

// Scans linearly, comparing lower-cased names, so "content-length" finds "Content-Length". It
// returns the first match, or an empty string when the header is absent, and callers treat that
// the same as an empty value.
std::string FilePlatform::Received::header(const std::string& name) const
{
    const std::string want = lowerAscii(name);
    for (const auto& h : headers) {
        if (lowerAscii(h.first) == want)
            return h.second;
    }
    return {};
}

// Counts repeated headers of one name; refusal uses it to reject a PATCH that carries
// Upload-Offset twice, even when the first copy matches.
int FilePlatform::Received::count(const std::string& name) const
{
    const std::string want = lowerAscii(name);
    return static_cast<int>(std::count_if(headers.begin(), headers.end(),
                                          [&](const auto& h) { return lowerAscii(h.first) == want; }));
}

// State shared by FilePlatform, the test thread and every connection. The fields above connections
// are guarded by mutex, while connections and spools are touched only on the front's thread and
// take no lock.
struct FilePlatform::Impl {
    Options options;
    Certificates certs;
    TlsFront front;
    int port = 0;

    mutable std::mutex mutex;
    // Per step, a FIFO of scripted faults: addFault appends, and takeFault pops one per matching
    // request.
    std::map<Step, std::deque<Fault>> faults;
    bool lowerCase = false;
    bool relativeLocation = false;
    std::vector<Received> received;
    std::map<std::string, Upload> uploads;
    std::map<std::string, std::string> singles; // url -> bytes
    // One counter for both kinds of id, so a single POST followed by a creation gives "/files/1"
    // and then "u2".
    int nextId = 0;
    std::optional<std::string> videoDuration = std::string("12.5");

    std::set<QObject*> connections; // front thread only
    std::map<std::string, std::unique_ptr<QFile>> spools; // front thread only; by upload id

    std::string hostPort() const { return options.host + ":" + std::to_string(port); }

    // operator[] creates an empty queue for a step that was never scripted, which then reads as no
    // fault.
    std::optional<Fault> takeFault(Step step)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto& queue = faults[step];
        if (queue.empty())
            return std::nullopt;
        Fault f = queue.front();
        queue.pop_front();
        return f;
    }

    static std::string idOf(const std::string& urlOrId)
    {
        const size_t slash = urlOrId.rfind('/');
        return slash == std::string::npos ? urlOrId : urlOrId.substr(slash + 1);
    }
};

namespace {

// One client connection: reads requests one after the other (keep-alive),
// streams bodies into the platform's state and answers.
class PlatformConnection : public QObject {
public:
    // Reparents the socket so it is destroyed with this object; readyRead drives parsing and
    // disconnected triggers finish.
    PlatformConnection(QTcpSocket* socket, std::shared_ptr<FilePlatform::Impl> platform)
        : m_platform(std::move(platform))
        , m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, [this] { onData(); });
        connect(socket, &QAbstractSocket::disconnected, this, [this] { finish(); });
    }

    // Reads at once, so bytes that arrived before the signals were connected are not left waiting
    // for another readyRead.
    void start() { onData(); }

    // Disconnects this object's slots first, so the abort's disconnected signal does not run
    // finish; onStop deletes the object itself right after.
    void abort()
    {
        m_socket->disconnect(this);
        m_socket->abort();
    }

private:
    using Step = FilePlatform::Step;
    using Fault = FilePlatform::Fault;
    // Head collects a request head, Body counts m_remaining down, and Closed reads nothing more.
    enum class State { Head, Body, Closed };
    enum class Kind { None, Single, Create, Head, Patch };

    // The socket is gone: the object goes too (once).
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_state = State::Closed;
        if (m_recordIndex >= 0)
            noteBody(0);
        m_platform->connections.erase(this);
        deleteLater();
    }

    // Loops so one burst of data can hold a head, its body and the next pipelined head. It returns
    // when data runs out, the head limit is exceeded, a stall point is reached or the connection
    // closes.
    void onData()
    {
        while (m_state != State::Closed) {
            if (m_state == State::Head) {
                m_buffer += m_socket->readAll();
                // Waits for the blank line; a head that grows past kMaxHead bytes without one
                // aborts the connection with no answer.
                const int end = m_buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_buffer.size() > kMaxHead)
                        closeNow();
                    return;
                }
                const QByteArray head = m_buffer.left(end);
                // Bytes after the head belong to the body or to the next request, so they stay in
                // m_buffer.
                m_buffer.remove(0, end + 4);
                startRequest(head);
                continue;
            }
            if (m_fault && m_fault->stallAfter && m_bodyRead >= *m_fault->stallAfter)
                return; // read no more; the client stays blocked until it gives up
            // Body: what is buffered first, then the socket.
            int64_t want = m_remaining;
            // Caps the read at the stall point: with stallAfter 1000 and 600 bytes already read,
            // at most 400 more are taken.
            if (m_fault && m_fault->stallAfter)
                want = std::min(want, *m_fault->stallAfter - m_bodyRead);
            QByteArray chunk;
            if (!m_buffer.isEmpty()) {
                chunk = m_buffer.left(static_cast<int>(std::min<int64_t>(m_buffer.size(), want)));
                m_buffer.remove(0, chunk.size());
            } else {
                // Reads at most 1 MiB per pass, so large bodies stream through without one huge
                // buffer.
                chunk = m_socket->read(std::min<int64_t>(want, 1 << 20));
            }
            if (chunk.isEmpty())
                return;
            // takeBody returns false after it has closed the connection, and the object is already
            // queued for deletion.
            if (!takeBody(chunk))
                return;
            if (m_remaining == 0)
                endRequest();
        }
    }

    // Parses the request line and headers and records the request. It then answers at once
    // (errors, avinfo, faults, refusals), switches to Body, or ends a request that has no body
    // immediately.
    void startRequest(const QByteArray& head)
    {
        FilePlatform::Received rec;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
        rec.method = parts.value(0).toStdString();
        rec.target = parts.value(1).toStdString();
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i];
            const int colon = line.indexOf(':');
            // Lines with no name before the colon are skipped; trimmed() removes the trailing \r
            // of each kept line.
            if (colon <= 0)
                continue;
            rec.headers.emplace_back(line.left(colon).trimmed().toStdString(), line.mid(colon + 1).trimmed().toStdString());
        }
        m_request = rec;
        m_kind = Kind::None;
        m_fault.reset();
        m_body.clear();
        m_bodyRead = 0;
        m_kept = 0;
        {
            // The record is pushed before any answer, so refused or cut requests also appear in
            // requests(). m_recordIndex lets noteBody fill in the outcome later.
            std::lock_guard<std::mutex> lock(m_platform->mutex);
            m_platform->received.push_back(rec);
            m_recordIndex = static_cast<int>(m_platform->received.size()) - 1;
        }

        const std::string lengthText = rec.header("Content-Length");
        m_remaining = 0;
        if (!lengthText.empty()) {
            // Accepts only digits, at most 18 of them, so stoll cannot overflow: "12a" or a
            // 19-digit value gets 400 and a close.
            if (lengthText.size() > 18 || lengthText.find_first_not_of("0123456789") != std::string::npos)
                return answer(400, {}, {}, true);
            m_remaining = std::stoll(lengthText);
        }
        // Any Transfer-Encoding is answered with 411 and the connection closed, so chunked bodies
        // are never read.
        if (!rec.header("Transfer-Encoding").empty())
            return answer(411, {}, {}, true);

        const std::string base = FilePlatform::kUploadPath;
        std::string path = rec.target.substr(0, rec.target.find('?'));
        // A stored file's media facts: "<file URL>/info?avinfo".
        const std::string infoSuffix = "/info";
        // Matches a GET whose path ends in "/info" and whose query is exactly "avinfo". This check
        // runs before the token and upload-path checks, so any file URL prefix works here.
        if (rec.method == "GET" && path.size() > infoSuffix.size()
            && path.compare(path.size() - infoSuffix.size(), infoSuffix.size(), infoSuffix) == 0
            && rec.target.size() > path.size() && rec.target.substr(path.size() + 1) == "avinfo") {
            std::optional<std::string> duration;
            {
                std::lock_guard<std::mutex> lock(m_platform->mutex);
                duration = m_platform->videoDuration;
            }
            nlohmann::json format = nlohmann::json::object();
            if (duration)
                format["duration"] = *duration;
            return answer(200, { { "Content-Type", "application/json" } },
                          nlohmann::json { { "format", format } }.dump(), false);
        }
        // Paths outside kUploadPath get 404. A missing Authorization gets 401 every time, and a
        // configured token must match exactly.
        const std::string token = rec.header("Authorization");
        if (path.rfind(base, 0) != 0)
            return answer(404, {}, {}, true);
        if (token.empty() || (!m_platform->options.token.empty() && token != m_platform->options.token))
            return answer(401, {}, {}, true);
        // The rest of the path after kUploadPath, which is empty for the collection itself.
        m_id = path.substr(base.size());

        if (rec.method == "POST" && m_id.empty()) {
            // A POST counts as a tus creation when it carries Upload-Length or Tus-Resumable;
            // otherwise it is a raw single-file upload, and the fault taken belongs to that step.
            const bool tus = !rec.header("Upload-Length").empty() || !rec.header("Tus-Resumable").empty();
            m_kind = tus ? Kind::Create : Kind::Single;
            m_fault = m_platform->takeFault(tus ? Step::Create : Step::Single);
        } else if (rec.method == "HEAD" && !m_id.empty()) {
            m_kind = Kind::Head;
            m_fault = m_platform->takeFault(Step::Head);
        } else if (rec.method == "PATCH" && !m_id.empty()) {
            m_kind = Kind::Patch;
            m_fault = m_platform->takeFault(Step::Patch);
        } else {
            // Any other method and target pair, such as GET on an upload or POST with an id, gets
            // 405 and a close.
            return answer(405, {}, {}, true);
        }
        // A status fault answers before any body is read and closes the connection; the fault is
        // used up either way.
        if (m_fault && m_fault->status)
            return answer(m_fault->status, {}, "{\"error\":\"scripted\"}", true);

        if (m_kind == Kind::Head || m_kind == Kind::Patch) {
            const int refuse = refusal(rec);
            if (refuse)
                return answer(refuse, {}, {}, true);
        }
        if (m_remaining > 0) {
            // Sends the interim 100 only once the body will actually be read, after every check
            // that could refuse it.
            if (lowerAscii(rec.header("Expect")) == "100-continue")
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_state = State::Body;
            return;
        }
        endRequest();
    }

    // Why a HEAD or PATCH cannot go on (its body unread), or 0.
    int refusal(const FilePlatform::Received& rec)
    {
        std::lock_guard<std::mutex> lock(m_platform->mutex);
        auto it = m_platform->uploads.find(m_id);
        if (it == m_platform->uploads.end())
            return 404;
        const FilePlatform::Upload& up = it->second;
        if (up.expired)
            return up.expired;
        if (m_kind != Kind::Patch)
            return 0;
        if (rec.header("Content-Type") != "application/offset+octet-stream")
            return 415;
        if (rec.count("Upload-Offset") != 1 || rec.header("Upload-Offset") != std::to_string(up.offset))
            return 409;
        if (up.offset + m_remaining > up.length)
            return 400;
        return 0;
    }

    // False when the connection was cut.
    bool takeBody(const QByteArray& chunk)
    {
        QByteArray part = chunk;
        bool drop = false;
        if (m_fault && m_fault->dropAfter) {
            // With dropAfter 500, 300 bytes read and a 400-byte chunk, 200 bytes are taken and
            // then the connection is cut. Because of >=, a chunk that ends exactly on the limit
            // also cuts.
            const int64_t allowed = std::max<int64_t>(0, *m_fault->dropAfter - m_bodyRead);
            if (part.size() >= allowed) {
                part = part.left(static_cast<int>(allowed));
                drop = true;
            }
        }
        // m_bodyRead counts every byte received, including bytes that keepAtMost later discards.
        m_bodyRead += part.size();
        m_remaining -= part.size();
        if (m_kind == Kind::Patch) {
            int64_t keep = part.size();
            // keepAtMost limits what this PATCH keeps across its chunks: with keepAtMost 100 and
            // two 80-byte chunks, 80 and then 20 bytes are kept, and the offset advances by 100.
            if (m_fault && m_fault->keepAtMost)
                keep = std::max<int64_t>(0, std::min<int64_t>(keep, *m_fault->keepAtMost - m_kept));
            m_kept += keep;
            auto spool = m_platform->spools.find(m_id);
            // A short write to the spool file ends the request as cut (status 0) before the offset
            // is advanced.
            if (spool != m_platform->spools.end() && spool->second->write(part.constData(), keep) != keep) {
                noteBody(0);
                closeNow();
                return false;
            }
            std::lock_guard<std::mutex> lock(m_platform->mutex);
            auto it = m_platform->uploads.find(m_id);
            if (it != m_platform->uploads.end()) {
                // Memory keeps the bytes only when the upload has no spool file; the offset grows
                // by the kept count either way.
                if (spool == m_platform->spools.end())
                    it->second.data.append(part.constData(), static_cast<size_t>(keep));
                it->second.offset += keep;
            }
        } else if (m_kind == Kind::Single) {
            m_body.append(part);
        }
        if (drop) {
            noteBody(0);
            closeNow();
            return false;
        }
        return true;
    }

    // Completes the open request's record once; resetting m_recordIndex to -1 keeps finish or a
    // later answer from overwriting it.
    void noteBody(int status)
    {
        std::lock_guard<std::mutex> lock(m_platform->mutex);
        if (m_recordIndex >= 0 && m_recordIndex < static_cast<int>(m_platform->received.size())) {
            m_platform->received[m_recordIndex].bodyBytes = m_bodyRead;
            m_platform->received[m_recordIndex].status = status;
        }
        m_recordIndex = -1;
    }

    // Builds the success answer for the finished request; the state returns to Head first, so a
    // keep-alive client can send its next request.
    void endRequest()
    {
        m_state = State::Head;
        const std::string self = "https://" + m_platform->hostPort();
        std::vector<std::pair<std::string, std::string>> headers;
        if (m_kind == Kind::Single) {
            std::string url;
            int id = 0;
            {
                std::lock_guard<std::mutex> lock(m_platform->mutex);
                id = ++m_platform->nextId;
                url = self + "/files/" + std::to_string(id);
                // Single files are stored under the full URL that was answered, which is the key
                // singleFile looks up.
                m_platform->singles[url] = std::string(m_body.constData(), static_cast<size_t>(m_body.size()));
            }
            // Kept as a file too where uploads are spooled, so that a person
            // (or a test of the program) finds every upload in one folder.
            if (!m_platform->options.spoolDir.empty()) {
                // Named "f<id>", while tus spool files are "u<id>", so the two kinds cannot clash
                // in one folder.
                QFile file(QString::fromStdString(m_platform->options.spoolDir + "/f" + std::to_string(id)));
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_body) != m_body.size())
                    return answer(500, {}, {}, true);
            }
            return answer(200, { { "Content-Type", "application/json" } },
                          nlohmann::json { { "url", url } }.dump(), false);
        }
        headers.emplace_back("Tus-Resumable", "1.0.0");
        if (m_kind == Kind::Create) {
            const std::string lengthText = m_request.header("Upload-Length");
            int64_t length = -1;
            try {
                length = lengthText.empty() ? -1 : std::stoll(lengthText);
            } catch (...) {
            }
            // When stoll cannot read the value, or it is empty or negative, the answer is 400 on
            // an open connection and no upload is registered.
            if (length < 0)
                return answer(400, headers, {}, false);
            std::string id;
            bool relative = false;
            {
                std::lock_guard<std::mutex> lock(m_platform->mutex);
                id = "u" + std::to_string(++m_platform->nextId);
                FilePlatform::Upload up { id, length, {}, 0, 0, {} };
                if (!m_platform->options.spoolDir.empty())
                    up.file = m_platform->options.spoolDir + "/" + id;
                m_platform->uploads[id] = up;
                relative = m_platform->relativeLocation;
            }
            if (!m_platform->options.spoolDir.empty()) {
                auto file = std::make_unique<QFile>(QString::fromStdString(m_platform->options.spoolDir + "/" + id));
                // Opened unbuffered, so each PATCH write goes to the file without being held in a
                // QFile buffer.
                if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                    return answer(500, headers, {}, true);
                m_platform->spools[id] = std::move(file);
            }
            const std::string path = std::string(FilePlatform::kUploadPath) + id;
            // A fault's location replaces the real one; otherwise noLocation drops the header, and
            // relative mode sends only the path, such as "/ux-image/file/new/u2".
            if (m_fault && !m_fault->location.empty())
                headers.emplace_back("Location", m_fault->location);
            else if (!m_fault || !m_fault->noLocation)
                headers.emplace_back("Location", relative ? path : self + path);
            return answer(201, headers, {}, false);
        }
        // Read after the PATCH body has been stored, so a PATCH answers the new offset: 0 plus 60
        // kept bytes gives 60.
        int64_t offset = 0, length = 0;
        {
            std::lock_guard<std::mutex> lock(m_platform->mutex);
            auto it = m_platform->uploads.find(m_id);
            if (it != m_platform->uploads.end()) {
                offset = it->second.offset;
                length = it->second.length;
            }
        }
        if (!m_fault || !m_fault->noOffset)
            headers.emplace_back("Upload-Offset", std::to_string(offset));
        if (m_kind == Kind::Head) {
            headers.emplace_back("Upload-Length", std::to_string(length));
            // Keeps caches from serving a stale offset for the same upload URL.
            headers.emplace_back("Cache-Control", "no-store");
            return answer(200, headers, {}, false);
        }
        // A PATCH that reached its end is answered 204 with the offset and no body.
        answer(204, headers, {}, false);
    }

    // Notes the outcome, writes the status line, headers and Content-Length, then keeps the
    // connection for the next head or closes it.
    void answer(int status, std::vector<std::pair<std::string, std::string>> headers, const std::string& body,
                bool close)
    {
        noteBody(status);
        bool lower = false;
        {
            std::lock_guard<std::mutex> lock(m_platform->mutex);
            lower = m_platform->lowerCase;
        }
        if (close)
            headers.emplace_back("Connection", "close");
        std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        for (const auto& h : headers)
            out += (lower ? lowerAscii(h.first) : h.first) + ": " + h.second + "\r\n";
        // A HEAD answer with an empty body omits Content-Length, and a HEAD answer never carries
        // body bytes.
        if (m_request.method != "HEAD" || !body.empty())
            out += std::string(lower ? "content-length" : "Content-Length") + ": " + std::to_string(body.size()) +
                "\r\n";
        out += "\r\n";
        if (m_request.method != "HEAD")
            out += body;
        m_socket->write(out.data(), static_cast<qint64>(out.size()));
        if (close) {
            // The answer is flushed before the socket closes; finish() follows.
            m_state = State::Closed;
            m_socket->disconnectFromHost();
            // When the close completes at once, finish runs here; m_finished stops it from running
            // twice if disconnected has already called it.
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                finish();
        } else {
            m_state = State::Head;
        }
    }

    // Aborts without an answer; the signals are disconnected first, so finish is called directly
    // rather than through disconnected.
    void closeNow()
    {
        m_socket->disconnect(this);
        m_socket->abort();
        finish();
    }

    std::shared_ptr<FilePlatform::Impl> m_platform;
    QTcpSocket* m_socket;
    State m_state = State::Head;
    bool m_finished = false;
    QByteArray m_buffer;
    FilePlatform::Received m_request;
    // Index of the open request's record in received, or -1 once it has been noted.
    int m_recordIndex = -1;
    Kind m_kind = Kind::None;
    std::optional<Fault> m_fault;
    std::string m_id;
    // Body bytes still expected for the current request.
    int64_t m_remaining = 0;
    // Body bytes received in the current request, the measure for dropAfter and stallAfter.
    int64_t m_bodyRead = 0;
    // Bytes kept so far by the current PATCH, the measure for keepAtMost.
    int64_t m_kept = 0;
    QByteArray m_body;
};

}

FilePlatform::FilePlatform()
    : FilePlatform(Options {})
{
}

FilePlatform::FilePlatform(Options options)
    : d(std::make_shared<Impl>())
{
    d->options = std::move(options);
    // The chosen certificates are assigned to a value member, so a Certificates passed through
    // Options need not outlive the constructor.
    d->certs = d->options.certificates ? *d->options.certificates : Certificates::shared();
}

FilePlatform::~FilePlatform()
{
    stop();
}

// Returns true if already running, and fails before listening when there is no server certificate.
// The port is set only once the front is listening, so port() stays 0 after a failure.
bool FilePlatform::start()
{
    if (d->port)
        return true;
    if (d->certs.serverCert.empty())
        return false;
    TlsFront::Config config;
    config.host = d->options.host;
    config.port = d->options.port;
    config.certFile = d->certs.serverCert;
    config.keyFile = d->certs.serverKey;
    // Claims every incoming request for takeSocket, so each connection is handled by a
    // PlatformConnection.
    config.isSocketRequest = [](const std::string&, const std::string&) { return true; };
    // The callbacks hold only a weak reference; once Impl is gone, a newly handed socket is just
    // aborted and released.
    std::weak_ptr<Impl> weak = d;
    config.takeSocket = [weak](QTcpSocket* socket) {
        auto platform = weak.lock();
        if (!platform) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        auto* c = new PlatformConnection(socket, platform);
        platform->connections.insert(c);
        c->start();
    };
    config.onStop = [weak] {
        auto platform = weak.lock();
        if (!platform)
            return;
        // Takes the whole set out first, so nothing erases from it while it is iterated; each
        // connection is aborted, then deleted at once, and the spool files are closed.
        const std::set<QObject*> open = std::exchange(platform->connections, {});
        for (QObject* c : open) {
            static_cast<PlatformConnection*>(c)->abort();
            delete c;
        }
        platform->spools.clear();
    };
    if (!d->front.start(config))
        return false;
    d->port = d->front.port();
    return true;
}

void FilePlatform::stop()
{
    d->front.stop();
    // Resetting the port lets a later start() start the front again.
    d->port = 0;
}

int FilePlatform::port() const
{
    return d->port;
}

std::string FilePlatform::hostPort() const
{
    return d->hostPort();
}

std::string FilePlatform::uploadUrl() const
{
    return "https://" + hostPort() + kUploadPath;
}

void FilePlatform::addFault(Step step, Fault fault)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Faults queue in order: two Patch faults apply to the next two PATCH requests in turn.
    d->faults[step].push_back(std::move(fault));
}

void FilePlatform::setVideoDuration(std::optional<std::string> seconds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->videoDuration = std::move(seconds);
}

void FilePlatform::setLowerCaseHeaders(bool lower)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->lowerCase = lower;
}

void FilePlatform::setRelativeLocation(bool relative)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->relativeLocation = relative;
}

void FilePlatform::expire(const std::string& uploadUrlOrId, int status)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Unknown ids are ignored; the stored status is what refusal answers for every later HEAD or
    // PATCH on that upload.
    auto it = d->uploads.find(Impl::idOf(uploadUrlOrId));
    if (it != d->uploads.end())
        it->second.expired = status;
}

std::vector<FilePlatform::Received> FilePlatform::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a copy, so a test can read it while connections keep adding records.
    return d->received;
}

std::vector<FilePlatform::Received> FilePlatform::requests(const std::string& method) const
{
    std::vector<Received> out;
    for (const Received& r : requests()) {
        if (r.method == method)
            out.push_back(r);
    }
    return out;
}

void FilePlatform::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A request still open keeps an index that may now be past the end; noteBody checks the range
    // and then drops that outcome.
    d->received.clear();
}

std::vector<FilePlatform::Upload> FilePlatform::uploads() const
{
    std::vector<Upload> out;
    std::lock_guard<std::mutex> lock(d->mutex);
    // Comes out in id order because the map is keyed by id as text, so "u10" sorts before "u2".
    for (const auto& u : d->uploads)
        out.push_back(u.second);
    return out;
}

std::optional<FilePlatform::Upload> FilePlatform::upload(const std::string& uploadUrlOrId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Accepts either the Location URL or the bare id, through idOf.
    auto it = d->uploads.find(Impl::idOf(uploadUrlOrId));
    if (it == d->uploads.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> FilePlatform::singleFile(const std::string& url) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Looked up by the exact URL that was answered, including scheme, host and port.
    auto it = d->singles.find(url);
    if (it == d->singles.end())
        return std::nullopt;
    return it->second;
}

}
