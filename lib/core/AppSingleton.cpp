#include "AppSingleton.h"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

#include "InstanceLock.h"
#include "Log.h"
#include "PrivateFiles.h"

QString singletonKeyFolder()
{
    // The client's own data folder below the user's home: the same for every
    // start of this user, whatever its environment says about runtime or
    // temporary folders, and out of reach of every other account.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString singletonLockPath()
{
    return singletonKeyFolder() + '/' + singletonKey() + QStringLiteral(".lock");
}

ApplicationSingleton::ApplicationSingleton(QObject* parent)
    : QObject(parent)
{
    if (!QCoreApplication::instance())
        LOG_CRITICAL("QCoreApplication (or derived type) must be created before ApplicationSingleton.");

    m_key = singletonId();
    LOG_DEBUG("Singleton ID: {}", m_key);
    const QString folder = singletonKeyFolder();
    const int folderFd = Platform::openOwnPrivateFolder(folder);
    if (folderFd < 0) {
        const int error = errno;
        // A guard in a folder someone else could reach could be held by
        // them: this start goes ahead unguarded and says why.
        LOG_WARN("no private folder for the instance key ({}: {}), starting without the single-instance guard",
                 folder, std::strerror(error));
        setupPrimary();
        return;
    }
    m_lock = std::make_unique<Platform::InstanceLock>(folderFd, m_key + QStringLiteral(".lock"));
    ::close(folderFd);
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
