#pragma once
// Child processes that end together: every process started here joins one
// process group, and the whole group is killed by kill() or when the object
// goes. Each child also gets a parent-death signal, so none outlives a
// crashed client.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace Platform {

class ProcessGroup : public QObject {
    Q_OBJECT
public:
    explicit ProcessGroup(QObject* parent = nullptr);
    // Kills what is left.
    ~ProcessGroup() override;

    // Starts program with args (no shell) in the group, with the inherited
    // environment, and waits only until it has been executed. Returns the
    // process (owned by the group), or null with *error set to why it did
    // not start. keepOutput: standard output and error, merged, are kept
    // for the caller to read; else they are dropped.
    QProcess* start(const QString& program, const QStringList& args, bool keepOutput, QString* error);

    // SIGKILL to every process of the group, including any they started
    // that stayed in it. The group can start processes again afterwards.
    void kill();

    // The group's id, 0 before the first start.
    qint64 groupId() const { return m_pgid; }

private:
    qint64 m_pgid = 0;
};

}
