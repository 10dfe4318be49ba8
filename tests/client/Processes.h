#pragma once
// The real programs as a person runs them (scripts/run-local): the standalone
// operator stand-in with its demo account, and the taldrix binary with a
// profile of its own, pointed at the stand-in, optionally with the UI driver
// loaded.
#include <algorithm>
#include <csignal>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include "ChildProcess.h"
#include "PrivateAdbServer.h"
#include "TestEnv.h"

namespace ClientTest {

inline QString binDir()
{
    return QStringLiteral(TALDRIX_BIN_DIR);
}

// A fresh folder under the test's private root.
inline QString freshDir(const QString& name)
{
    static int serial = 0;
    const QString dir = TestEnv::root() + "/" + name + "-" + QString::number(++serial);
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

class Program {
public:
    virtual ~Program() { m_proc.end(5000); }
    QByteArray out() { return m_proc.out(); }
    QByteArray err() { return m_proc.err(); }
    bool waitForOut(const QByteArray& text, int ms = 20000)
    {
        return TestEnv::waitFor([&] { return out().contains(text); }, ms);
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(m_proc.processId()), sig); }
    bool waitForExit(int ms = 20000)
    {
        return TestEnv::waitFor([&] { return m_proc.state() == QProcess::NotRunning; }, ms);
    }
    bool running() const { return m_proc.state() == QProcess::Running; }
    qint64 pid() const { return m_proc.processId(); }
    int exitCode() const { return m_proc.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_proc.exitStatus(); }

protected:
    TestEnv::ChildProcess m_proc;
};

// operator-standin --port 0 --data-dir DIR [--client-settings FILE]
class StandInProgram : public Program {
public:
    bool start(const QString& dataDir, const QString& clientSettings = {})
    {
        QStringList args { "--port", "0", "--data-dir", dataDir };
        if (!clientSettings.isEmpty())
            args << "--client-settings" << clientSettings;
        m_proc.start(binDir() + "/operator-standin", args);
        // Its start makes keys and certificates: slow under the sanitizers
        // on a loaded machine.
        if (!m_proc.waitForStarted(10000) || !waitForOut("routes: ", 60000))
            return false;
        caFile = field("ca");
        const QString domain = field("domain");
        port = domain.mid(domain.indexOf(':') + 1).toInt();
        return !caFile.isEmpty() && port > 0;
    }
    // The code printed for that phone after `after` bytes of output (so an
    // older code of the same phone is not taken); empty until it comes.
    QString smsCode(const QString& phone, int after = 0)
    {
        const QRegularExpression re("^sms code for " + QRegularExpression::escape(phone) + ": ([0-9]{6})$",
                                    QRegularExpression::MultilineOption);
        const auto m = re.match(QString::fromUtf8(out().mid(after)));
        return m.hasMatch() ? m.captured(1) : QString();
    }
    QString waitForSmsCode(const QString& phone, int after = 0, int ms = 20000)
    {
        QString code;
        TestEnv::waitFor([&] { return !(code = smsCode(phone, after)).isEmpty(); }, ms);
        return code;
    }
    QString field(const QString& name)
    {
        const QRegularExpression re("^" + name + ": (.*)$", QRegularExpression::MultilineOption);
        const auto m = re.match(QString::fromUtf8(out()));
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }

    QString caFile;
    int port = 0;
};

// The client with a private profile (HOME, XDG folders, runtime folder of its
// own, so neither the user's settings nor another client instance is met).
class ClientProgram : public Program {
public:
    explicit ClientProgram(const QString& profile)
        : profile(profile)
    {
        for (const char* sub : { "home", "config/Korvane", "data", "cache", "runtime" })
            QDir().mkpath(profile + "/" + sub);
        QFile::setPermissions(profile + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The client, and all it started, ends before its bus.
    ~ClientProgram() override { m_proc.end(5000); }
    QString settingsFile() const { return profile + "/config/Korvane/taldrix.conf"; }
    QString mainLog() const { return profile + "/data/Korvane/taldrix/logs/qamlog.txt"; }
    QString driverOut() const { return profile + "/driver.txt"; }
    QString codeFile() const { return profile + "/code.txt"; }
    // A script that quits waits for this file.
    QString quitFile() const { return profile + "/quit"; }
    bool allowQuit() const
    {
        QFile f(quitFile());
        return f.open(QIODevice::WriteOnly);
    }

    // Starts taldrix trusting caFile; with a script, the UI driver runs it.
    bool start(const QString& caFile, const QString& script = {}, const QString& phone = {},
               const QString& shotsDir = {})
    {
        QString why;
        if (!m_bus.start(profile + "/bus", why)) {
            qWarning("no session bus: %s", qPrintable(why));
            return false;
        }
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", profile + "/home");
        e.insert("XDG_CONFIG_HOME", profile + "/config");
        e.insert("XDG_DATA_HOME", profile + "/data");
        e.insert("XDG_CACHE_HOME", profile + "/cache");
        e.insert("XDG_RUNTIME_DIR", profile + "/runtime");
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("QT_QUICK_BACKEND", "software");
        e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        e.insert("TALDRIX_EXTRA_CA_FILE", caFile);
        // A session bus as a desktop has: the web engine's processes need a
        // live one, and without any libdbus forks to launch its own.
        e.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
        if (!script.isEmpty()) {
            e.insert("LD_PRELOAD", binDir() + "/libtaldrix-ui-driver.so");
            e.insert("TALDRIX_UI_DRIVER", script);
            e.insert("TALDRIX_UI_DRIVER_OUT", driverOut());
            e.insert("TALDRIX_UI_DRIVER_CODE_FILE", codeFile());
            e.insert("TALDRIX_UI_DRIVER_QUIT_FILE", quitFile());
            if (!phone.isEmpty())
                e.insert("TALDRIX_UI_DRIVER_PHONE", phone);
            if (!shotsDir.isEmpty())
                e.insert("TALDRIX_UI_DRIVER_SHOTS", shotsDir);
        }
        m_proc.setProcessEnvironment(e);
        m_proc.setWorkingDirectory(binDir());
        m_proc.leadOwnGroup();
        m_proc.start(binDir() + "/taldrix", QStringList());
        return m_proc.waitForStarted(10000);
    }

    // The driver's lines so far.
    QStringList driverLines() const
    {
        QFile f(driverOut());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Waits for a line of the driver; gives up early when the client ended
    // or the driver gave up.
    bool waitForDriverLine(const QString& prefix, int ms = 60000)
    {
        auto seen = [&] {
            for (const QString& l : driverLines()) {
                if (l.startsWith(prefix))
                    return true;
            }
            return false;
        };
        // A driver that gave up writes no later line: stop waiting there.
        auto gaveUp = [&] {
            for (const QString& l : driverLines()) {
                if (l.startsWith("result fail"))
                    return true;
            }
            return false;
        };
        TestEnv::waitFor([&] { return seen() || gaveUp() || !running(); }, ms);
        return seen();
    }
    QString driverLine(const QString& prefix) const
    {
        for (const QString& l : driverLines()) {
            if (l.startsWith(prefix))
                return l;
        }
        return {};
    }
    // Hands the driver its code, all at once.
    bool giveCode(const QString& code) const
    {
        QSaveFile f(codeFile());
        return f.open(QIODevice::WriteOnly) && f.write(code.toUtf8()) == code.size() && f.commit();
    }
    // The last n lines of the client's own log.
    QByteArray logTail(int n) const
    {
        QFile log(mainLog());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QByteArray out;
        for (int i = std::max(0, static_cast<int>(lines.size()) - n); i < lines.size(); ++i)
            out += lines[i] + '\n';
        return out;
    }
    QByteArray lastLogLine() const { return logTail(1).trimmed(); }
    // For a failure's message: the driver's lines, the client's own output
    // when it has ended, and the end of its log.
    std::string report()
    {
        std::string text = driverLines().join('\n').toStdString();
        if (!running())
            text += "\n-- client ended; its output:\n" + (out() + err()).right(8000).toStdString();
        text += "\n-- the end of the client's log:\n" + logTail(60).toStdString();
        return text;
    }

    const QString profile;

private:
    TestEnv::SessionBus m_bus;
};

}
