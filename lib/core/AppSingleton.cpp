#include "AppSingleton.h"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

#include <unistd.h>

#include "InstanceLock.h"
#include "Log.h"
#include "PrivateFiles.h"

QString singletonKeyFolder()
{
    // The client's own data folder below the user's home: the same for every
    // start of this user, whatever its environment says about runtime or
    // temporary folders, and out of reach of every other account. A relative
    // XDG_DATA_HOME counts for nothing, as the XDG rules say: it would name
    // another folder from each working folder.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString folder = QDir::cleanPath(dataHome);
    for (const QString& name : { QCoreApplication::organizationName(), QCoreApplication::applicationName() }) {
        if (!name.isEmpty())
            folder += '/' + name;
    }
    return folder;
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
    // A guard in a folder someone else could reach, or move away, could be
    // held or dropped by them; one that cannot be taken guards nothing. In
    // either case this start stays away and says why.
    const int folderFd = Platform::openOwnPrivateFolder(folder);
    if (folderFd < 0) {
        fail(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QString above;
    const int aboveError = Platform::checkFoldersAbove(folderFd, &above);
    if (aboveError != 0) {
        ::close(folderFd);
        if (aboveError == EPERM)
            fail(folder, QStringLiteral("%1 belongs to another account or others may write to it").arg(above),
                 QObject::tr("%1 belongs to another account or others may write to it").arg(above));
        else
            fail(folder, QString::fromLocal8Bit(std::strerror(aboveError)));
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
    const QString error = m_lock->error();
    m_lock.reset();
    fail(folder, error);
}

void ApplicationSingleton::fail(const QString& folder, const QString& error, const QString& shown)
{
    m_isPrimary = false;
    m_primaryPid = 0;
    m_failure = QObject::tr("The single-instance lock in %1 cannot be taken: %2")
                    .arg(folder, shown.isEmpty() ? error : shown);
    LOG_WARN("Cannot take the single-instance lock in {}: {}; not starting", folder, error);
}

QString ApplicationSingleton::failure() const
{
    return m_failure;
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
    // The home as the file system names it: every spelling of one home (a
    // link, a trailing slash) gives the same key.
    const QString home = QDir::homePath();
    const QString canonical = QDir(home).canonicalPath();
    hash.addData((canonical.isEmpty() ? home : canonical).toUtf8());
    return QString::fromLatin1(
        hash.result().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
