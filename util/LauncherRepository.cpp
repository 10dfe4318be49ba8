#include "LauncherRepository.h"

#include <set>

#include <QSettings>
#include <QVariant>

#include "SettingsStore.h"

namespace {
const char* const kVersionsKey = "launcher/versions";

QString groupOf(int versionNumber)
{
    return QStringLiteral("launcher/versions/%1").arg(versionNumber);
}

int toNumber(const QVariant& v)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}
}

LauncherRepository::LauncherRepository(QObject* parent)
    : QObject(parent)
{
    // The store must exist user-only before QSettings first writes it.
    Platform::ensurePrivateUserSettings();
    m_settings = std::make_unique<QSettings>();
}

LauncherRepository::~LauncherRepository() = default;

std::vector<int> LauncherRepository::versionNumbers() const
{
    const QVariant value = m_settings->value(kVersionsKey);
    std::vector<int> numbers;
    switch (static_cast<int>(value.type())) {
    case QMetaType::QVariantList:
        for (const QVariant& v : value.toList())
            numbers.push_back(toNumber(v));
        break;
    case QMetaType::QStringList:
        for (const QString& s : value.toStringList())
            numbers.push_back(toNumber(s));
        break;
    case QMetaType::UnknownType:
        break;
    default:
        // A one-element list written by another writer reads as a plain value.
        if (!value.toString().isEmpty())
            numbers.push_back(toNumber(value));
        break;
    }
    return numbers;
}

void LauncherRepository::setVersionNumbers(const std::vector<int>& numbers)
{
    const std::set<int> sorted(numbers.begin(), numbers.end());
    // Plain decimal texts ("45, 47" in the file), so that a launcher without
    // Qt reads the list too; an empty list is no key at all rather than Qt's
    // "@Invalid()" marker.
    if (sorted.empty()) {
        m_settings->remove(kVersionsKey);
        return;
    }
    QStringList list;
    for (int n : sorted)
        list.push_back(QString::number(n));
    m_settings->setValue(kVersionsKey, list);
}

VersionRecord LauncherRepository::version(int versionNumber) const
{
    VersionRecord record;
    record.versionNumber = versionNumber;
    m_settings->beginGroup(groupOf(versionNumber));
    record.versionName = m_settings->value("versionName").toString();
    record.versionPath = m_settings->value("versionPath").toString();
    // Read as a decimal int: text that is no number, or a number no int
    // holds, gives 0 (never a value wrapped into int's range).
    record.launchFailCount = m_settings->value("launchFailCount").toString().toInt();
    m_settings->endGroup();
    return record;
}

void LauncherRepository::saveVersion(const VersionRecord& record)
{
    m_settings->beginGroup(groupOf(record.versionNumber));
    m_settings->setValue("versionName", record.versionName);
    m_settings->setValue("versionPath", record.versionPath);
    m_settings->setValue("launchFailCount", record.launchFailCount);
    m_settings->endGroup();
}

void LauncherRepository::removeVersion(int versionNumber)
{
    m_settings->beginGroup(groupOf(versionNumber));
    m_settings->remove(QString());
    m_settings->endGroup();
}
