#pragma once
#include <QObject>
#include <QString>

class QSharedMemory;

// One instance per user account: the first process creates an 8-byte shared
// segment holding its process id; later ones attach and read it.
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

    QString m_key;
    bool m_isPrimary = false;
    qint64 m_primaryPid = 0;
    QSharedMemory* m_memory = nullptr;
};

// The folder that holds the segment's key file. It does not follow TMPDIR,
// so two starts with different temporary folders still meet.
QString singletonKeyFolder();
