#include "AppSingleton.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSharedMemory>

#include "Log.h"
#include "LocalPeer.h"
#include "PlatformProcess.h"
#include "PrivateFiles.h"
#include "PrivateFolder.h"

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
    if (Util::isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    // A shared name in /tmp could be taken first by another user, who would
    // then keep this one from starting: the fallback is this user's own.
    const QString fallback = QStringLiteral("/tmp/taldrix-%1").arg(Platform::currentUid());
    if (Platform::makeOwnPrivateFolder(fallback) == 0 && Util::isPrivateFolder(fallback))
        return fallback;
    return QString();
}

ApplicationSingleton::ApplicationSingleton(QObject* parent)
    : QObject(parent)
{
    if (!QCoreApplication::instance())
        LOG_CRITICAL("QCoreApplication (or derived type) must be created before ApplicationSingleton.");

    m_key = singletonId();
    LOG_DEBUG("Singleton ID: {}", m_key);
    if (singletonKeyFolder().isEmpty()) {
        // Nowhere only this user can reach: a guard there could be held by
        // someone else, so this start goes ahead unguarded.
        LOG_WARN("no private folder for the instance key, starting without the single-instance guard");
        startUnguarded();
        return;
    }
    // The key's file name is fixed when the key is set, so pin before that.
    PinnedTempDir pin;
    m_memory = new QSharedMemory(m_key, this);
    if (createOrAttach())
        return;

    // The segment outlives a primary that crashed, and a segment not written
    // by this program holds no live process: detach (the last detach
    // removes the segment) and take over.
    if (primaryAlive())
        return;
    LOG_WARN("Primary instance {} is gone, taking over", m_primaryPid);
    m_memory->detach();
    m_primaryPid = 0;
    if (createOrAttach() || primaryAlive())
        return;
    // Still there and still naming no live process: not ours to remove.
    LOG_WARN("instance segment kept by someone else, starting without the single-instance guard");
    m_memory->detach();
    startUnguarded();
}

bool ApplicationSingleton::primaryAlive() const
{
    return m_primaryPid == Platform::currentPid() || Platform::isProcessAlive(m_primaryPid);
}

void ApplicationSingleton::startUnguarded()
{
    m_isPrimary = true;
    m_primaryPid = QCoreApplication::applicationPid();
    LOG_INFO("Starting as a primary instance. (PID: {})", m_primaryPid);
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
    // Only a segment that exists and names a live process stops a start;
    // one that cannot be reached (another user's, say) does not.
    LOG_WARN("Cannot attach to the shared memory segment:{}", m_memory->errorString());
    startUnguarded();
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
    m_primaryPid = 0;
    // A segment smaller than a process id was not made by this program.
    if (m_memory->size() >= static_cast<int>(sizeof(m_primaryPid))) {
        m_memory->lock();
        memcpy(&m_primaryPid, m_memory->constData(), sizeof(m_primaryPid));
        m_memory->unlock();
    }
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
    return singletonKey();
}

QString singletonKey()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    hash.addData(QDir::homePath().toUtf8());
    return QString::fromLatin1(
        hash.result().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
