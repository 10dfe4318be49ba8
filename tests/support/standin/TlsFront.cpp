#include "TlsFront.h"

#include <vector>

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace StandIn {

struct TlsFront::Shared {
    Config config;
    QSslConfiguration tls;
    // Upgrade requests still to be refused; each refusal lowers it by one.
    std::atomic<int> refuse { 0 };
};

namespace {

// A request line longer than this is relayed without a look at it.
constexpr int kMaxRequestLine = 8192;

// What the relay holds per direction: it reads no more from one side while
// this much waits to go out on the other, so a slow reader slows the sender
// down (through the sockets' own buffers) instead of piling a whole body up
// in this process.
constexpr qint64 kRelayWindow = 256 * 1024;

// One accepted connection: decides by its first request line, then relays
// or hands the socket over.
class Connection : public QObject {
public:
    Connection(QSslSocket* client, std::shared_ptr<TlsFront::Shared> shared, QObject* parent)
        : QObject(parent)
        , m_shared(std::move(shared))
        , m_client(client)
    {
        // As a child the client dies with this connection, and its bounded read buffer is what
        // lets the relay stop reading from it.
        client->setParent(this);
        client->setReadBufferSize(kRelayWindow);
        QObject::connect(client, &QIODevice::readyRead, this, [this] { onClientData(); });
        // Write space on the client frees up at either stage, when plaintext is handed to TLS or
        // when ciphertext is sent, so both signals resume the pump.
        QObject::connect(client, &QIODevice::bytesWritten, this, [this] { pumpToClient(); });
        QObject::connect(client, &QSslSocket::encryptedBytesWritten, this, [this] { pumpToClient(); });
        QObject::connect(client, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
            if (s == QAbstractSocket::UnconnectedState)
                onClientGone();
        });
    }

    void abortAll()
    {
        // Signals are cut before abort so the resulting state change does not run onClientGone or
        // onBackendGone during teardown.
        if (m_backend) {
            m_backend->disconnect(this);
            m_backend->abort();
        }
        if (m_client) {
            m_client->disconnect(this);
            m_client->abort();
        }
    }

private:
    enum class Mode { Deciding, Relaying, Done };

    void onClientData()
    {
        if (!m_client)
            return;
        if (m_mode == Mode::Deciding && !decide())
            return;
        if (m_mode != Mode::Relaying)
            return;
        pumpToBackend();
    }

    // Client to backend, as far as the backend keeps up; what waits stays in
    // the client socket's bounded read buffer.
    void pumpToBackend()
    {
        if (!m_client || !m_backendUp)
            return;
        // The window is checked before each write, so the queue can overshoot: with 200 KiB
        // queued, one more read of up to 256 KiB brings it to 456 KiB. Until the backend connects,
        // bytes wait in the client's buffer.
        while (m_client->bytesAvailable() > 0 && m_backend->bytesToWrite() < kRelayWindow)
            m_backend->write(m_client->read(kRelayWindow));
    }

    // Backend to client, as far as the client keeps up.
    void pumpToClient()
    {
        if (!m_client || !m_backend)
            return;
        // Plaintext and ciphertext still queued on the client both count against the window.
        while (m_backend->bytesAvailable() > 0 &&
               m_client->bytesToWrite() + m_client->encryptedBytesToWrite() < kRelayWindow)
            m_client->write(m_backend->read(kRelayWindow));
    }

    // False while the request line is still incomplete, or when the socket
    // is no longer this object's.
    bool decide()
    {
        // peek leaves the bytes in the socket, so the request line still reaches the backend or
        // whoever takes the socket.
        const QByteArray head = m_client->peek(kMaxRequestLine);
        const int eol = head.indexOf("\r\n");
        // A full 8192 bytes with no line end is decided on an empty line, so the method and path
        // given to the predicate are empty.
        if (eol < 0 && head.size() < kMaxRequestLine)
            return false;
        const QList<QByteArray> parts = head.left(eol < 0 ? 0 : eol).split(' ');
        const std::string method = parts.value(0).toStdString();
        std::string path = parts.value(1).toStdString();
        // The query is dropped before matching, so "/a?b=1" is matched as "/a".
        const size_t query = path.find('?');
        if (query != std::string::npos)
            path.erase(query);

        const TlsFront::Config& config = m_shared->config;
        if (config.isSocketRequest && config.takeSocket && config.isSocketRequest(method, path)) {
            // The load check keeps a zero counter from being decremented. After refuseSockets(2),
            // the next two upgrade requests get a 503 and the third is handed over.
            if (m_shared->refuse.load() > 0 && m_shared->refuse.fetch_sub(1) > 0) {
                m_mode = Mode::Done;
                m_client->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                m_client->disconnectFromHost();
                return false;
            }
            m_mode = Mode::Done;
            QSslSocket* socket = m_client;
            // The socket is detached before the hand-over so that later callbacks see no client
            // and deleteLater() below leaves it alone; takeSocket owns it from here.
            m_client = nullptr;
            socket->disconnect(this);
            socket->setParent(nullptr);
            config.takeSocket(socket);
            deleteLater();
            return false;
        }
        m_mode = Mode::Relaying;
        openBackend();
        return true;
    }

    void openBackend()
    {
        m_backend = new QTcpSocket(this);
        m_backend->setReadBufferSize(kRelayWindow);
        QObject::connect(m_backend, &QAbstractSocket::connected, this, [this] {
            m_backend->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_backendUp = true;
            pumpToBackend();
        });
        QObject::connect(m_backend, &QIODevice::readyRead, this, [this] { pumpToClient(); });
        QObject::connect(m_backend, &QIODevice::bytesWritten, this, [this] { pumpToBackend(); });
        QObject::connect(m_backend, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
            if (s == QAbstractSocket::UnconnectedState)
                onBackendGone();
        });
        m_backend->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_shared->config.backendPort));
    }

    // The backend closed: pass on what it sent last, then close the client's
    // side, which is how a cut body or a dropped connection reaches it.
    void onBackendGone()
    {
        // Unconnected may be reported more than once, and onClientGone may already have marked the
        // backend gone.
        if (m_backendGone)
            return;
        m_backendGone = true;
        m_backendUp = false;
        // These last bytes are written without the window check, and disconnectFromHost lets
        // queued output go out before the close.
        const QByteArray rest = m_backend->readAll();
        if (m_client) {
            if (!rest.isEmpty())
                m_client->write(rest);
            m_client->disconnectFromHost();
        }
    }

    void onClientGone()
    {
        if (m_clientGone)
            return;
        m_clientGone = true;
        // The backend's signals are cut first so onBackendGone does not write to the departing
        // client.
        if (m_backend && !m_backendGone) {
            m_backendGone = true;
            m_backend->disconnect(this);
            m_backend->abort();
        }
        deleteLater();
    }

    std::shared_ptr<TlsFront::Shared> m_shared;
    QSslSocket* m_client = nullptr;
    QTcpSocket* m_backend = nullptr;
    Mode m_mode = Mode::Deciding;
    bool m_backendUp = false;
    bool m_backendGone = false;
    bool m_clientGone = false;
};

class Listener : public QTcpServer {
public:
    explicit Listener(std::shared_ptr<TlsFront::Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    void abortAll()
    {
        // Only connections still parented here are reached; a handed-over socket is no longer
        // inside its Connection.
        for (QObject* child : children()) {
            if (auto* c = dynamic_cast<Connection*>(child))
                c->abortAll();
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSslConfiguration(m_shared->tls);
        // The Connection is wired up before the handshake starts, so none of the socket's signals
        // is missed.
        new Connection(socket, m_shared, this);
        socket->startServerEncryption();
    }

private:
    std::shared_ptr<TlsFront::Shared> m_shared;
};

QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // An unreadable file gives empty data, and start() then fails on an empty chain or a null key.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}

TlsFront::TlsFront()
    : m_shared(std::make_shared<Shared>())
{
}

TlsFront::~TlsFront()
{
    stop();
}

bool TlsFront::start(Config config)
{
    std::lock_guard<std::mutex> lock(m_lifecycle);
    // A second start() returns true without applying the new config.
    if (m_thread)
        return true;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readAll(config.certFile), QSsl::Pem);
    const QByteArray keyPem = readAll(config.keyFile);
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull() || !QSslSocket::supportsSsl())
        return false;

    std::shared_ptr<Shared> shared = m_shared;
    shared->config = std::move(config);
    shared->tls = QSslConfiguration::defaultConfiguration();
    shared->tls.setLocalCertificateChain(chain);
    shared->tls.setPrivateKey(key);
    // Clients are not asked for a certificate.
    shared->tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_thread = new QThread;
    m_thread->setObjectName("standin-tls-front");
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
    // Set before the listener exists, so that code on the front thread, such as onStart, can call
    // runInThread without taking m_lifecycle, which start() holds.
    m_running = m_thread;

    int port = 0;
    Listener* listener = nullptr;
    // The blocking call lets the lambda capture locals by reference and fills port and listener
    // before start() continues.
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            listener = new Listener(shared);
            listener->setParent(m_context);
            QHostAddress address(QString::fromStdString(shared->config.host));
            if (address.isNull() && shared->config.host == "localhost")
                address = QHostAddress::LocalHost;
            if (listener->listen(address, static_cast<quint16>(shared->config.port))) {
                port = listener->serverPort();
                if (shared->config.onStart)
                    shared->config.onStart();
            } else {
                delete listener;
                listener = nullptr;
            }
        },
        Qt::BlockingQueuedConnection);
    if (!listener) {
        stopLocked();
        return false;
    }
    m_port = port;
    return true;
}

void TlsFront::stop()
{
    std::lock_guard<std::mutex> lock(m_lifecycle);
    stopLocked();
}

void TlsFront::stopLocked()
{
    if (!m_thread)
        return;
    // Cleared first so that runInThread callers on other threads go through m_lifecycle, where
    // they wait and then find no thread.
    m_running = nullptr;
    std::shared_ptr<Shared> shared = m_shared;
    QObject* context = m_context;
    QMetaObject::invokeMethod(
        context,
        [shared, context] {
            // Listeners are collected first because deleting one changes the child list being
            // iterated.
            std::vector<Listener*> listeners;
            for (QObject* child : context->children()) {
                if (auto* listener = dynamic_cast<Listener*>(child))
                    listeners.push_back(listener);
            }
            for (Listener* listener : listeners) {
                // Closing stops new connections, and abortAll then cuts the open ones without
                // their close handlers.
                listener->close();
                listener->abortAll();
            }
            if (shared->config.onStop)
                shared->config.onStop();
            // Connections and their sockets go with their listener; the
            // context goes when the thread finishes.
            for (Listener* listener : listeners)
                delete listener;
            context->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    m_context = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

bool TlsFront::running() const
{
    return m_thread != nullptr;
}

int TlsFront::port() const
{
    return m_port;
}

bool TlsFront::runInThread(const std::function<void()>& fn)
{
    QThread* thread = m_running;
    // On the front thread a blocking queued call would wait on its own event loop, so fn runs
    // directly.
    if (thread && QThread::currentThread() == thread) {
        fn();
        return true;
    }
    std::lock_guard<std::mutex> lock(m_lifecycle);
    if (!m_thread || !m_context)
        return false;
    // m_lifecycle stays held until fn has run, so stop() cannot start in between.
    QMetaObject::invokeMethod(m_context, fn, Qt::BlockingQueuedConnection);
    return true;
}

void TlsFront::refuseSockets(int count)
{
    // Negative counts are stored as 0.
    m_shared->refuse = count < 0 ? 0 : count;
}

}
