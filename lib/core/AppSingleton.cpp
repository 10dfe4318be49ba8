#include "AppSingleton.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSharedMemory>

#include "Log.h"
#include "PlatformProcess.h"

namespace {
// QSharedMemory names its key file after QDir::tempPath(), which follows
// TMPDIR; pin it for the duration of one call.
class PinnedTempDir {
public:
    PinnedTempDir()
        : m_had(qEnvironmentVariableIsSet("TMPDIR"))
        , m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(singletonKeyFolder()));
    }
    ~PinnedTempDir()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool m_had;
    QByteArray m_old;
};
}

QString singletonKeyFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QStringLiteral("/tmp");
}

ApplicationSingleton::ApplicationSingleton(QObject* parent)
    : QObject(parent)
{
    if (!QCoreApplication::instance())
        LOG_CRITICAL("QCoreApplication (or derived type) must be created before ApplicationSingleton.");

    m_key = singletonId();
    LOG_DEBUG("Singleton ID: {}", m_key);
    // The key's file name is fixed when the key is set, so pin before that.
    PinnedTempDir pin;
    m_memory = new QSharedMemory(m_key, this);
    if (createOrAttach())
        return;

    // The segment outlives a primary that crashed: when the recorded process
    // is gone, detach (the last detach removes the segment) and take over.
    if (m_primaryPid != Platform::currentPid() && !Platform::isProcessAlive(m_primaryPid)) {
        LOG_WARN("Primary instance {} is gone, taking over", m_primaryPid);
        m_memory->detach();
        m_primaryPid = 0;
        createOrAttach();
    }
}

bool ApplicationSingleton::createOrAttach()
{
    if (m_memory->create(8, QSharedMemory::ReadWrite)) {
        setupPrimary();
        return true;
    }
    if (m_memory->attach(QSharedMemory::ReadOnly)) {
        setupSecondary();
        return false;
    }
    LOG_WARN("Cannot attach to the shared memory segment:{}", m_memory->errorString());
    // Counts as secondary with an unknown primary; a live one is assumed.
    m_primaryPid = 0;
    return true;
}

void ApplicationSingleton::setupPrimary()
{
    m_isPrimary = true;
    m_primaryPid = QCoreApplication::applicationPid();
    LOG_INFO("Starting as a primary instance. (PID: {})", m_primaryPid);
    m_memory->lock();
    memcpy(m_memory->data(), &m_primaryPid, sizeof(m_primaryPid));
    m_memory->unlock();
}

void ApplicationSingleton::setupSecondary()
{
    m_memory->lock();
    memcpy(&m_primaryPid, m_memory->constData(), sizeof(m_primaryPid));
    m_memory->unlock();
    LOG_INFO("Starting as a secondary instance. (Primary PID: {})", m_primaryPid);
}

bool ApplicationSingleton::isSecondary() const
{
    return !m_isPrimary;
}

qint64 ApplicationSingleton::primaryPid() const
{
    return m_primaryPid;
}

QString ApplicationSingleton::singletonId() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    hash.addData(QDir::homePath().toUtf8());
    return QString::fromLatin1(
        hash.result().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
