#include "ProcessGroup.h"

#include <algorithm>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include "PlatformProcess.h"

namespace Platform {

namespace {

// Sets up the child between fork and exec; only async-signal-safe calls.
class GroupedProcess : public QProcess {
public:
    GroupedProcess(pid_t group, pid_t parent, QObject* owner)
        : QProcess(owner)
        , m_group(group)
        , m_parent(parent)
    {
    }

protected:
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    void setupChildProcess() override
    {
        if (m_group == 0 || ::setpgid(0, m_group) != 0)
            ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        closeInheritedOnExec();
        // The parent may have died before the signal was armed.
        if (::getppid() != m_parent)
            ::_exit(127);
    }
    QT_WARNING_POP

private:
    pid_t m_group;
    pid_t m_parent;
};

}

ProcessGroup::ProcessGroup(QObject* parent)
    : QObject(parent)
{
}

ProcessGroup::~ProcessGroup()
{
    kill();
    // Reap them here, quietly: they were killed, so the wait is short, and
    // nobody listening hears of their end from inside this destructor.
    for (QProcess* p : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
        p->disconnect();
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(3000);
    }
}

QProcess* ProcessGroup::start(const QString& program, const QStringList& args, bool keepOutput, QString* error)
{
    auto* process = new GroupedProcess(static_cast<pid_t>(m_pgid), ::getpid(), this);
    process->setProgram(program);
    process->setArguments(args);
    if (keepOutput) {
        process->setProcessChannelMode(QProcess::MergedChannels);
    } else {
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    }
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(10000)) {
        if (error)
            *error = process->errorString();
        process->kill();
        process->waitForFinished(1000);
        delete process;
        return nullptr;
    }
    const pid_t pid = static_cast<pid_t>(process->processId());
    const pid_t group = ::getpgid(pid);
    // A child that could not join (the group had died out) leads a new one.
    m_pgid = group > 0 ? group : pid;
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process, &QObject::deleteLater,
            Qt::QueuedConnection);
    return process;
}

void ProcessGroup::kill()
{
    // Groups are read from the children still running: a group whose
    // members are all gone may have its number taken by someone else.
    std::vector<pid_t> groups;
    const auto children = findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess* p : children) {
        if (p->state() == QProcess::NotRunning)
            continue;
        const pid_t g = ::getpgid(static_cast<pid_t>(p->processId()));
        if (g > 1 && g != ::getpgid(0) && std::find(groups.begin(), groups.end(), g) == groups.end())
            groups.push_back(g);
    }
    for (pid_t g : groups)
        ::kill(-g, SIGKILL);
    for (QProcess* p : children) {
        if (p->state() != QProcess::NotRunning)
            p->kill();
    }
    m_pgid = 0;
}

}
