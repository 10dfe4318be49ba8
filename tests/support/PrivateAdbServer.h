#pragma once
// The client and the test talk to an adb server on a port of their own,
// never to one of the machine's, and the server ends with the test.
#include <csignal>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include "Ports.h"
#include "TestEnv.h"

class PrivateAdbServer {
public:
    PrivateAdbServer()
        : port(StandIn::unusedPort())
        , m_before(qgetenv("ANDROID_ADB_SERVER_PORT"))
        , m_had(qEnvironmentVariableIsSet("ANDROID_ADB_SERVER_PORT"))
    {
        qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(port));
    }
    ~PrivateAdbServer()
    {
        // adb waits for ever on a server that takes the connection and does
        // not answer, so the polite stop is bounded; a server of this port
        // still running afterwards is ended.
        QProcess stop;
        stop.start("adb", { "kill-server" });
        if (stop.waitForStarted(5000) && !stop.waitForFinished(10000)) {
            stop.kill();
            stop.waitForFinished(5000);
        }
        endServersOf("tcp:" + QByteArray::number(port));
        if (m_had)
            qputenv("ANDROID_ADB_SERVER_PORT", m_before);
        else
            qunsetenv("ANDROID_ADB_SERVER_PORT");
    }
    PrivateAdbServer(const PrivateAdbServer&) = delete;
    PrivateAdbServer& operator=(const PrivateAdbServer&) = delete;

    const quint16 port;

private:
    // Ends every adb server process listening on socket.
    static void endServersOf(const QByteArray& socket)
    {
        for (const int pid : TestEnv::processIds()) {
            QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> args = cmdline.readAll().split('\0');
            if (args.contains(socket) && args.contains("fork-server"))
                ::kill(pid, SIGKILL);
        }
    }

    const QByteArray m_before;
    const bool m_had;
};
