#pragma once
// Programs a test starts: they end with the test process, even when that one
// is killed, and a session bus of their own for programs that need one.
#include <QByteArray>
#include <QProcess>
#include <QString>

namespace TestEnv {

// A child process that ends with the test process, even when that one is
// killed (a parent-death signal), so no server or client is left behind.
class ChildProcess : public QProcess {
public:
    ChildProcess();
    ~ChildProcess() override;
    // SIGTERM, then SIGKILL when it has not ended within ms; then, for one
    // that leads a process group of its own, SIGKILL to whatever is left in
    // that group.
    void end(int ms = 10000);
    QByteArray out();
    QByteArray err();
    // The next start leads a process group of its own, which end() clears:
    // nothing the program started outlives it.
    void leadOwnGroup() { m_ownGroup = true; }

protected:
    void setupChildProcess() override;

private:
    QByteArray m_out;
    QByteArray m_err;
    bool m_ownGroup = false;
    qint64 m_group = 0; // the group a started leader leads, until end()
};

// A session bus of the test's own, as a desktop has: without one libdbus
// launches a bus itself, forking from a program's D-Bus thread (under the
// address sanitizer such a child can hang for good). No service directories:
// nothing is started on demand, so nothing outlives the bus.
class SessionBus {
public:
    // Listens in dir (made private); why says what failed.
    bool start(const QString& dir, QString& why);
    void stop() { m_daemon.end(); }
    QString address() const { return m_address; }

private:
    ChildProcess m_daemon;
    QString m_address;
};

}
