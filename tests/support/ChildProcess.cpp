/*
 * Collects a started program's output and makes it die with the test process. Output is gathered
 * as it arrives. In the child, before the program runs, a parent-death SIGKILL is set and, when
 * asked, a process group of its own is made, whose id is noted once the process has started. end()
 * stops the program and then kills that group. SessionBus writes a private bus configuration, runs
 * dbus-daemon as such a child and takes the bus address from the first line the daemon prints.
 */
#include "ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "TestEnv.h"

namespace TestEnv {

ChildProcess::ChildProcess()
{
    // Output is gathered as it arrives, so out() and err() still hold everything after the process
    // has ended and its channels are gone.
    connect(this, &QProcess::readyReadStandardOutput, this, [this] { m_out += readAllStandardOutput(); });
    connect(this, &QProcess::readyReadStandardError, this, [this] { m_err += readAllStandardError(); });
    connect(this, &QProcess::started, this, [this] {
        // After setpgid(0, 0) in the child, the group id equals the child's pid, so processId() is
        // the group to kill later.
        if (m_ownGroup)
            m_group = processId();
    });
}

ChildProcess::~ChildProcess()
{
    // A short grace of 3 s. A test that wants longer calls end() itself first; this call then
    // finds the process not running and no group left.
    end(3000);
}

void ChildProcess::setupChildProcess()
{
    // Only for leadOwnGroup(): the child leads a new group whose id is its own pid, so a later
    // kill of the negative id reaches it and everything it forked.
    if (m_ownGroup)
        ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void ChildProcess::end(int ms)
{
    // SIGTERM first, SIGKILL only after ms; the final wait is capped at 5 s.
    if (state() != QProcess::NotRunning) {
        terminate();
        if (!waitForFinished(ms)) {
            kill();
            waitForFinished(5000);
        }
    }
    // What it started and left behind in its group (a helper it forked, a
    // bus it launched), whether it quit, crashed or was killed.
    if (m_group > 0)
        ::kill(static_cast<pid_t>(-m_group), SIGKILL);
    // Reset, so a second end() (the destructor after an explicit end) sends nothing to a group id
    // the system may since have reused.
    m_group = 0;
}

QByteArray ChildProcess::out()
{
    // Pending data is read here too, since readyRead may not have been handled when no event loop
    // ran since the last write.
    m_out += readAllStandardOutput();
    return m_out;
}

QByteArray ChildProcess::err()
{
    m_err += readAllStandardError();
    return m_err;
}

bool SessionBus::start(const QString& dir, QString& why)
{
    QDir().mkpath(dir);
    // Owner-only rwx on dir, so only this user can reach the bus socket made there.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile config(dir + "/session.conf");
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        why = "no session bus configuration: " + config.errorString();
        return false;
    }
    // dir is HTML-escaped because it is placed inside XML text.
    config.write(QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").arg(dir.toHtmlEscaped()).toUtf8());
    config.close();
    // --print-address=1 writes the address to standard output; --nofork keeps the daemon itself as
    // this child, so end() reaches it.
    m_daemon.start("dbus-daemon", { "--config-file=" + config.fileName(), "--print-address=1", "--nofork" });
    if (!m_daemon.waitForStarted(10000)) {
        why = "dbus-daemon did not start (is the dbus-daemon package installed?)";
        return false;
    }
    // Stops waiting once a full line arrived or the daemon stopped. The second check tells apart a
    // daemon that exited without printing, and a 30 s timeout.
    if (!waitFor([&] { return m_daemon.out().contains('\n') || m_daemon.state() != QProcess::Running; }, 30000) ||
        !m_daemon.out().contains('\n')) {
        why = "dbus-daemon gave no address: " + QString::fromUtf8(m_daemon.err());
        return false;
    }
    // Only the first line, trimmed of its newline, is the address.
    m_address = QString::fromUtf8(m_daemon.out()).section('\n', 0, 0).trimmed();
    return true;
}

}
