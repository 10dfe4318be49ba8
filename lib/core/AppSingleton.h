#pragma once
#include <memory>

#include <QObject>
#include <QString>

namespace Platform {
class InstanceLock;
}

// One instance per user account: the first process takes a lock on a file in
// a folder only this user can reach and holds it while it runs; later ones
// find it taken and learn the holder's process id from the kernel. No other
// account can take the lock first, and it goes with the process that held
// it, so neither a squatter nor a crashed primary keeps a start away.
class ApplicationSingleton : public QObject {
    Q_OBJECT
public:
    explicit ApplicationSingleton(QObject* parent = nullptr);
    ~ApplicationSingleton() override;

    bool isSecondary() const;
    qint64 primaryPid() const;
    QString singletonId() const;
    // Why the guard could not be taken (empty when it was): the process then
    // counts as secondary with primary id 0, and does not start.
    QString failure() const;

private:
    void setupPrimary();
    void setupSecondary(qint64 primaryPid);
    // error as logged; shown, when given, as the message shows it.
    void fail(const QString& folder, const QString& error, const QString& shown = QString());

    QString m_key;
    bool m_isPrimary = false;
    qint64 m_primaryPid = 0;
    std::unique_ptr<Platform::InstanceLock> m_lock;
    QString m_failure;
};

// The folder that holds the lock file: the client's data folder
// ($XDG_DATA_HOME/Korvane/taldrix when that is an absolute path, else below
// the home folder), kept user-only (0700) and checked to be this user's, as
// is every folder above it. Neither XDG_RUNTIME_DIR nor TMPDIR plays a part,
// so every start of this user meets the others there.
QString singletonKeyFolder();

// The guard's key for this application's names and canonical home folder:
// one per user account.
QString singletonKey();

// The lock file: "<key>.lock" in the key folder.
QString singletonLockPath();
