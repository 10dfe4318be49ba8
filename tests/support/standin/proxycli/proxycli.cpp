// The stand-in ADB proxy client. The client starts it with
//   proxycli -npipe_path <pipe>
// It connects to that local pipe, asks for its proxy server, credentials and
// device endpoints, checks each endpoint with the proxy server (asking the
// pipe for fresh credentials once when the proxy refuses them), listens on a
// local TCP port of 127.0.0.1 per endpoint that passed, and reports every
// outcome in one "ConnectNotify". Each connection to a local port is carried
// through the proxy server to its device. It ends when the pipe closes.
//
// For tests: TALDRIX_PROXYCLI_TRANSCRIPT names a file that gets every pipe
// line, "> " sent and "< " received; TALDRIX_PROXYCLI_DIE=after-base-info
// makes it abort once the base information has arrived;
// TALDRIX_PROXYCLI_LOCAL_PORT replaces the port text of every open tunnel.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Bounds each blocking wait in check: the connect and every read until a full line arrives.
constexpr int kWaitMs = 10000;

// One local connection carried through the proxy server.
class Tunnel : public QObject {
public:
    // Owns the accepted socket once it is reparented, plus its proxy socket. The request line goes
    // out once connected, and local bytes wait in m_pending until the proxy answers "OK".
    Tunnel(QTcpSocket* local, const QString& proxyHost, quint16 proxyPort, const std::string& request)
        : m_local(local)
        , m_remote(new QTcpSocket(this))
    {
        local->setParent(this);
        // The request is one JSON line ended by a newline, which is what the proxy reads before
        // answering.
        connect(m_remote, &QTcpSocket::connected, this, [this, request] {
            m_remote->write(request.data(), static_cast<qint64>(request.size()));
            m_remote->write("\n");
        });
        connect(m_remote, &QTcpSocket::readyRead, this, &Tunnel::fromRemote);
        connect(m_local, &QTcpSocket::readyRead, this, &Tunnel::fromLocal);
        connect(m_remote, &QTcpSocket::disconnected, this, &Tunnel::end);
        connect(m_local, &QTcpSocket::disconnected, this, &Tunnel::end);
        connect(m_remote, &QTcpSocket::errorOccurred, this, &Tunnel::end);
        m_remote->connectToHost(proxyHost, proxyPort);
    }

private:
    void fromRemote()
    {
        QByteArray bytes = m_remote->readAll();
        // Until the tunnel opens, bytes gather in m_answer up to the first newline. For example,
        // "OK\nabc" opens it and passes "abc" on, while a first line such as "ERR auth" ends the
        // tunnel.
        if (!m_open) {
            m_answer += bytes;
            const int lf = m_answer.indexOf('\n');
            if (lf < 0)
                return;
            if (m_answer.left(lf) != "OK") {
                end();
                return;
            }
            m_open = true;
            bytes = m_answer.mid(lf + 1);
            // Bytes held back from the local side go out only after "OK", ahead of anything read
            // later, so their order is kept.
            m_remote->write(m_pending);
            m_pending.clear();
        }
        m_local->write(bytes);
    }
    void fromLocal()
    {
        const QByteArray bytes = m_local->readAll();
        if (m_open)
            m_remote->write(bytes);
        else
            m_pending += bytes;
    }
    void end()
    {
        // Several signals lead here (both disconnects and a proxy error), so this runs once.
        // deleteLater avoids deleting the object inside its own slot.
        if (m_ended)
            return;
        m_ended = true;
        m_local->disconnectFromHost();
        m_remote->disconnectFromHost();
        deleteLater();
    }

    QTcpSocket* m_local;
    QTcpSocket* m_remote;
    QByteArray m_answer;
    QByteArray m_pending;
    bool m_open = false;
    bool m_ended = false;
};

class ProxyClient : public QObject {
public:
    explicit ProxyClient(const QString& pipePath)
    {
        const QByteArray transcript = qgetenv("TALDRIX_PROXYCLI_TRANSCRIPT");
        if (!transcript.isEmpty()) {
            m_transcript.setFileName(QString::fromLocal8Bit(transcript));
            // If the transcript cannot be opened, note stays silent.
            m_transcript.open(QIODevice::Append | QIODevice::Text);
        }
        connect(&m_pipe, &QLocalSocket::connected, this, [this] {
            send({ { "op", "log" }, { "msg", "proxycli started" } });
            send({ { "op", "GetProxyBaseInfoReq" } });
        });
        connect(&m_pipe, &QLocalSocket::readyRead, this, &ProxyClient::onRead);
        // A closed pipe quits the event loop, so the process ends with exec's result of 0; pipe
        // errors exit with 2.
        connect(&m_pipe, &QLocalSocket::disconnected, qApp, &QCoreApplication::quit);
        connect(&m_pipe, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
            std::fprintf(stderr, "proxycli: pipe: %s\n", qPrintable(m_pipe.errorString()));
            QCoreApplication::exit(2);
        });
        m_pipe.connectToServer(pipePath);
    }

private:
    void note(const char* direction, const std::string& line)
    {
        if (!m_transcript.isOpen())
            return;
        m_transcript.write(direction);
        m_transcript.write(line.data(), static_cast<qint64>(line.size()));
        m_transcript.write("\n");
        m_transcript.flush();
    }

    void send(const json& message)
    {
        const std::string line = message.dump();
        note("> ", line);
        m_pipe.write(line.data(), static_cast<qint64>(line.size()));
        m_pipe.write("\n");
        m_pipe.flush();
    }

    void onRead()
    {
        m_buffer += m_pipe.readAll();
        // Handles each complete line; a partial last line stays buffered for the next read.
        for (int lf = m_buffer.indexOf('\n'); lf >= 0; lf = m_buffer.indexOf('\n')) {
            const std::string line = m_buffer.left(lf).toStdString();
            m_buffer.remove(0, lf + 1);
            note("< ", line);
            // Parses without exceptions: an invalid line yields a non-object and is skipped, as is
            // a line without an "op".
            const json message = json::parse(line, nullptr, false);
            if (message.is_object() && message.value("op", "") != "")
                onMessage(message);
        }
    }

    void onMessage(const json& message)
    {
        const std::string op = message.value("op", "");
        const json data = message.value("data", json::object());
        if (op == "GetProxyBaseInfoResp") {
            const json auth = data.value("authInfo", json::object());
            m_user = auth.value("user_name", "");
            m_token = auth.value("password", "");
            const std::string proxy = data.value("proxy_addr", "");
            // Splits at the last colon, so "proxy:7000" gives host "proxy" and port 7000. Without
            // a colon the host is empty and the port 0, so every check reports "ERR proxy
            // unreachable".
            const auto colon = proxy.rfind(':');
            m_proxyHost = QString::fromStdString(proxy.substr(0, colon == std::string::npos ? 0 : colon));
            m_proxyPort = colon == std::string::npos ? 0 : static_cast<quint16>(std::atoi(proxy.c_str() + colon + 1));
            // New base information replaces the endpoint list, but m_reported is kept, so
            // endpoints already reported are skipped.
            m_destinations.clear();
            for (const auto& d : data.value("destination_addrs", json::array()))
                if (d.is_string())
                    m_destinations.push_back(d.get<std::string>());
            if (qgetenv("TALDRIX_PROXYCLI_DIE") == "after-base-info")
                std::abort();
            openTunnels();
        } else if (op == "GetAuthInfoResp") {
            const json auth = data.value("auth_info", json::object());
            // The token is replaced only on success; otherwise the retry below runs with the old
            // one.
            if (data.value("success", false))
                m_token = auth.value("password", "");
            // Resumes only when openTunnels paused to wait for credentials.
            if (m_waitingForAuth) {
                m_waitingForAuth = false;
                openTunnels();
            }
        }
    }

    // check true only asks about the endpoint; false asks the proxy to carry a connection to it.
    std::string request(const std::string& destination, bool check) const
    {
        return json { { "user_name", m_user }, { "password", m_token }, { "destination", destination },
                      { "check", check } }
            .dump();
    }

    // Asks the proxy server about one endpoint; its answer line, or why none came.
    std::string check(const std::string& destination)
    {
        // Blocks the event loop thread for up to kWaitMs per step, so no pipe or tunnel traffic is
        // handled meanwhile.
        QTcpSocket socket;
        socket.connectToHost(m_proxyHost, m_proxyPort);
        if (!socket.waitForConnected(kWaitMs))
            return "ERR proxy unreachable";
        const std::string line = request(destination, true) + "\n";
        socket.write(line.data(), static_cast<qint64>(line.size()));
        QByteArray answer;
        while (!answer.contains('\n')) {
            if (!socket.waitForReadyRead(kWaitMs))
                return "ERR no answer";
            answer += socket.readAll();
        }
        // Returns the first line without its newline, e.g. "OK" or the proxy's error text.
        return answer.left(answer.indexOf('\n')).toStdString();
    }

    void openTunnels()
    {
        json infos = json::array();
        for (const auto& destination : m_destinations) {
            if (m_reported.count(destination))
                continue;
            const std::string answer = check(destination);
            // Credentials are asked for only once. A later "ERR auth" is reported like any other
            // failure, with code 1 and that text as its description.
            if (answer == "ERR auth" && !m_askedAuth) {
                // Fresh credentials first, then every endpoint again.
                m_askedAuth = true;
                m_waitingForAuth = true;
                send({ { "op", "GetAuthInfoReq" } });
                return;
            }
            json info = { { "destination_addr", destination } };
            if (answer != "OK") {
                info["code"] = 1;
                info["desc"] = answer;
            } else {
                // Parented to the client, the listener lives until the process ends.
                auto* server = new QTcpServer(this);
                if (!server->listen(QHostAddress::LocalHost, 0)) {
                    info["code"] = 1;
                    info["desc"] = server->errorString().toStdString();
                    delete server;
                } else {
                    const QString host = m_proxyHost;
                    const quint16 port = m_proxyPort;
                    // Each accepted connection gets its own Tunnel, and its request is built at
                    // accept time, so it carries the current token.
                    connect(server, &QTcpServer::newConnection, this, [this, server, host, port, destination] {
                        while (QTcpSocket* local = server->nextPendingConnection())
                            new Tunnel(local, host, port, request(destination, false));
                    });
                    info["code"] = 0;
                    info["desc"] = "ok";
                    info["local_port"] = std::to_string(server->serverPort());
                    if (qEnvironmentVariableIsSet("TALDRIX_PROXYCLI_LOCAL_PORT"))
                        info["local_port"] = qgetenv("TALDRIX_PROXYCLI_LOCAL_PORT").toStdString();
                }
            }
            m_reported[destination] = true;
            infos.push_back(info);
        }
        // One ConnectNotify per finished pass, sent even when the list is empty.
        send({ { "op", "ConnectNotify" }, { "data", { { "connect_infos", infos } } } });
    }

    QLocalSocket m_pipe;
    QByteArray m_buffer;
    QFile m_transcript;
    std::string m_user;
    std::string m_token;
    QString m_proxyHost;
    quint16 m_proxyPort = 0;
    std::vector<std::string> m_destinations;
    std::map<std::string, bool> m_reported;
    bool m_askedAuth = false;
    bool m_waitingForAuth = false;
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString pipe;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // Accepts both "-npipe_path X" and "-npipe_pathX"; mid(11) skips the 11 characters of the
        // flag.
        if (args[i] == QLatin1String("-npipe_path") && i + 1 < args.size())
            pipe = args[++i];
        else if (args[i].startsWith(QLatin1String("-npipe_path")))
            pipe = args[i].mid(11);
    }
    // Exits with 2 when no pipe was given, matching the pipe-error exit code.
    if (pipe.isEmpty()) {
        std::fprintf(stderr, "usage: proxycli -npipe_path <pipe>\n");
        return 2;
    }
    ProxyClient client(pipe);
    return app.exec();
}
