// The real client's web engine processes end with it: signed in to the demo
// account (whose announcement opens in a web view), the client has
// QtWebEngineProcess children; after it quits on a terminating signal none
// of them, nor any other QtWebEngineProcess of its process group, is
// left running.
#include <csignal>
#include <memory>
#include <set>

#include <QFile>
#include <gtest/gtest.h>

#include "Processes.h"

using namespace ClientTest;

namespace {

const QString kPhone = QStringLiteral("13912345611");

class Client : public ClientProgram {
public:
    using ClientProgram::ClientProgram;
    qint64 pid() const { return m_proc.processId(); }
};

struct ProcInfo {
    qint64 pid = 0;
    qint64 ppid = 0;
    qint64 group = 0;
    QString name;
};

std::vector<ProcInfo> processes()
{
    std::vector<ProcInfo> out;
    for (const int pid : TestEnv::processIds()) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": the name may hold blanks and brackets.
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 3)
            continue;
        out.push_back({ pid, rest[1].toLongLong(), rest[2].toLongLong(),
                        QString::fromUtf8(text.mid(open + 1, close - open - 1)) });
    }
    return out;
}

bool isWebProcess(const ProcInfo& p)
{
    // The kernel keeps 15 characters of the name.
    return p.name.startsWith(QLatin1String("QtWebEngineProc"));
}

// The web engine processes below pid, at any depth.
std::set<qint64> webDescendants(qint64 root)
{
    const std::vector<ProcInfo> all = processes();
    std::set<qint64> tree { root };
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcInfo& p : all) {
            if (tree.count(p.ppid) && tree.insert(p.pid).second)
                grew = true;
        }
    }
    std::set<qint64> out;
    for (const ProcInfo& p : all) {
        if (p.pid != root && tree.count(p.pid) && isWebProcess(p))
            out.insert(p.pid);
    }
    return out;
}

// Web engine processes still in the client's process group (whatever their
// parent now is). Their environment is no witness: the engine writes its
// process titles over it.
std::set<qint64> webProcessesOfGroup(qint64 group)
{
    std::set<qint64> out;
    for (const ProcInfo& p : processes()) {
        if (isWebProcess(p) && p.group == group)
            out.insert(p.pid);
    }
    return out;
}

bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie waits for its parent only; it runs nothing.
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

}

TEST(ClientProcesses, WebEngineProcessesEndWithTheClient)
{
    StandInProgram standin;
    auto client = std::make_unique<Client>(freshDir("client"));
    ASSERT_TRUE(standin.start(freshDir("standin"), client->settingsFile())) << standin.err().constData();
    ASSERT_TRUE(client->start(standin.caFile, "signin", kPhone));
    const QString code = standin.waitForSmsCode(kPhone, 0, 60000);
    ASSERT_FALSE(code.isEmpty()) << standin.out().constData();
    ASSERT_TRUE(client->giveCode(code));
    ASSERT_TRUE(client->waitForDriverLine("result", 90000)) << client->driverLines().join('\n').toStdString();
    ASSERT_EQ(client->driverLine("result"), "result ok") << client->driverLines().join('\n').toStdString();

    // The announcement's web view has started the engine's processes.
    std::set<qint64> web;
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            web = webDescendants(client->pid());
            return !web.empty();
        },
        60000))
        << "no web engine process below the client";
    // The client leads a process group of its own.
    const qint64 group = client->pid();
    ASSERT_FALSE(webProcessesOfGroup(group).empty());

    client->signal(SIGTERM);
    ASSERT_TRUE(client->waitForExit(30000));
    EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);

    // Each ends with the client, not minutes later.
    std::set<qint64> left;
    const bool gone = TestEnv::waitFor(
        [&] {
            left.clear();
            for (qint64 pid : web) {
                if (alive(pid))
                    left.insert(pid);
            }
            for (qint64 pid : webProcessesOfGroup(group)) {
                if (alive(pid))
                    left.insert(pid);
            }
            return left.empty();
        },
        5000);
    EXPECT_TRUE(gone) << left.size() << " web engine processes outlived the client";
    for (qint64 pid : left)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}
