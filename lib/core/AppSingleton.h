#pragma once
#include <QObject>
#include <QString>

class QSharedMemory;

// One instance per user account: the first process creates an 8-byte shared
// segment holding its process id; later ones attach and read it. Only a
// segment that names a live process stops a start: one that cannot be
// attached or holds no live process id is no reason to stay away.
class ApplicationSingleton : public QObject {
    Q_OBJECT
public:
    explicit ApplicationSingleton(QObject* parent = nullptr);

    bool isSecondary() const;
    qint64 primaryPid() const;
    QString singletonId() const;

private:
    void setupPrimary();
    void setupSecondary();
    bool createOrAttach();
    void startUnguarded();
    bool primaryAlive() const;

    QString m_key;
    bool m_isPrimary = false;
    qint64 m_primaryPid = 0;
    QSharedMemory* m_memory = nullptr;
};

// The folder that holds the segment's key file: $XDG_RUNTIME_DIR when it is
// private to this user, else /tmp/taldrix-<uid>; "" when neither is this
// user's alone. It does not follow TMPDIR, so two starts with different
// temporary folders still meet.
QString singletonKeyFolder();

// The segment's key for this application's names and home folder: one per
// user account.
QString singletonKey();
