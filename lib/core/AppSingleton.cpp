#include "AppSingleton.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

#include "InstanceLock.h"
#include "LocalPeer.h"
#include "Log.h"
#include "PrivateFiles.h"
#include "PrivateFolder.h"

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

QString singletonLockPath()
{
    const QString folder = singletonKeyFolder();
    return folder.isEmpty() ? QString() : folder + '/' + singletonKey() + QStringLiteral(".lock");
}

ApplicationSingleton::ApplicationSingleton(QObject* parent)
    : QObject(parent)
{
    if (!QCoreApplication::instance())
        LOG_CRITICAL("QCoreApplication (or derived type) must be created before ApplicationSingleton.");

    m_key = singletonId();
    LOG_DEBUG("Singleton ID: {}", m_key);
    const QString path = singletonLockPath();
    if (path.isEmpty()) {
        // Nowhere only this user can reach: a guard there could be held by
        // someone else, so this start goes ahead unguarded.
        LOG_WARN("no private folder for the instance key, starting without the single-instance guard");
        setupPrimary();
        return;
    }
    m_lock = std::make_unique<Platform::InstanceLock>(path);
    switch (m_lock->state()) {
    case Platform::InstanceLock::Held:
        setupPrimary();
        return;
    case Platform::InstanceLock::HeldElsewhere:
        setupSecondary(m_lock->holderPid());
        return;
    case Platform::InstanceLock::Unavailable:
        break;
    }
    // Only a lock another process holds stops a start; one that cannot be
    // taken at all is no reason to stay away.
    LOG_WARN("Cannot take the single-instance lock: {}, starting without the single-instance guard", m_lock->error());
    m_lock.reset();
    setupPrimary();
}

ApplicationSingleton::~ApplicationSingleton() = default;

void ApplicationSingleton::setupPrimary()
{
    m_isPrimary = true;
    m_primaryPid = QCoreApplication::applicationPid();
    LOG_INFO("Starting as a primary instance. (PID: {})", m_primaryPid);
}

void ApplicationSingleton::setupSecondary(qint64 primaryPid)
{
    m_isPrimary = false;
    m_primaryPid = primaryPid;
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
