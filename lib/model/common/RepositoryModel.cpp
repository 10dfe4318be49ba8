/*
 * Keeps the client's preferences and remembered data in a per-user QSettings under fixed keys, and
 * each accessor reads or writes one key with the conversion it needs. Boolean lists are stored as
 * variant lists and converted both ways by two helpers. The phone number and the token record are
 * Base64-encoded and pass through readSecret and writeSecret. Those prefer the platform secret
 * store and fall back to the settings file, so after a successful store write the value lives only
 * in the store. JSON errors from the token record are logged with their quoted content cut off.
 */
#include "RepositoryModel.h"

#include <exception>

#include <QVariant>
#include <QVariantList>
#include <nlohmann/json.hpp>

#include "JsonParse.h"
#include "Log.h"
#include "SecretStore.h"
#include "SettingsStore.h"

namespace {

const QString kAgreeProtocol = QStringLiteral("setting/agreeProtocol");
const QString kAutoLogin = QStringLiteral("setting/autoLogin");
const QString kDomain = QStringLiteral("setting/domain");
const QString kEnvironment = QStringLiteral("setting/environment");
const QString kUploadHost = QStringLiteral("setting/uploadHost");
const QString kExitStrategy = QStringLiteral("setting/exitStrategy");
const QString kNoMoreIpAgentRemind = QStringLiteral("setting/noMoreIpAgentRemind");
const QString kQuality = QStringLiteral("setting/quality");
const QString kCouponRemindTime = QStringLiteral("data/CouponRemindTime");
const QString kClipBoardHistoryString = QStringLiteral("data/LocalClipBoardHistoryString");
const QString kClipBoardHistoryChecked = QStringLiteral("data/LocalClipBoardHistoryChecked");
const QString kClipBoardNoRemindChecked = QStringLiteral("data/LocalClipBoardNoRemindChecked");
const QString kMediasDelay = QStringLiteral("data/MediasDelay");
const QString kNetworkIP = QStringLiteral("data/NetworkIP");
const QString kNetworkType = QStringLiteral("data/NetworkType");
const QString kShowedAnnouncement = QStringLiteral("data/ShowedAnnouncement");
const QString kShowedUpgradeVersion = QStringLiteral("data/ShowedUpgradeVersion");
const QString kLastPhone = QStringLiteral("data/lastPhone");
const QString kToken = QStringLiteral("data/token");

// Each element goes through QVariant::toBool; a missing or non-list value yields an empty list.
QList<bool> toBoolList(const QVariant& stored)
{
    QList<bool> flags;
    const QVariantList values = stored.toList();
    for (const QVariant& v : values)
        flags.append(v.toBool());
    return flags;
}

// The list reserves once and appends each flag as a QVariant, giving the list form that toBoolList
// turns back element by element.
QVariantList toVariantList(const QList<bool>& flags)
{
    QVariantList values;
    values.reserve(flags.size());
    for (bool flag : flags)
        values.append(flag);
    return values;
}

// The JSON library quotes the input near a parse error ("last read: '...'")
// and the byte of a failed UTF-8 check; for the token record that would be a
// piece of the token, so those parts stay out of the log.
std::string withoutContent(const std::exception& e)
{
    std::string text = e.what();
    // Only the first marker found is cut. For example, "syntax error; last read: 'x'" becomes
    // "syntax error (content withheld)".
    for (const char* marker : { "; last read: ", ": 0x" }) {
        const auto pos = text.find(marker);
        if (pos != std::string::npos) {
            text.resize(pos);
            text += " (content withheld)";
            break;
        }
    }
    return text;
}

}

RepositoryModel::RepositoryModel(QObject* parent)
    : QObject(parent)
    , m_privateStore(Platform::ensurePrivateUserSettings())
    , m_settings(nullptr)
{
    // A failure here only logs a warning; construction goes on and values are still written to the
    // file.
    if (!m_privateStore)
        LOG_WARN("settings file {} could not be made user-only", m_settings.fileName());
}

RepositoryModel::~RepositoryModel() = default;

void RepositoryModel::init() { }

void RepositoryModel::uninit() { }

bool RepositoryModel::agreeProtocol() const
{
    // An absent key gives a null QVariant, whose toBool is false; the same pattern gives 0 and
    // empty strings or lists in the getters below.
    return m_settings.value(kAgreeProtocol, QVariant()).toBool();
}

void RepositoryModel::setAgreeProtocol(bool agree)
{
    m_settings.setValue(kAgreeProtocol, agree);
}

bool RepositoryModel::autoLogin() const
{
    return m_settings.value(kAutoLogin, QVariant()).toBool();
}

void RepositoryModel::setAutoLogin(bool autoLogin)
{
    m_settings.setValue(kAutoLogin, autoLogin);
}

QString RepositoryModel::domain() const
{
    return m_settings.value(kDomain, QVariant()).toString();
}

void RepositoryModel::setDomain(QString domain)
{
    m_settings.setValue(kDomain, domain);
}

QString RepositoryModel::uploadHost() const
{
    return m_settings.value(kUploadHost, QVariant()).toString();
}

void RepositoryModel::setUploadHost(QString host)
{
    m_settings.setValue(kUploadHost, host);
}

void RepositoryModel::setEnvironment(QString environment)
{
    m_settings.setValue(kEnvironment, environment);
}

int RepositoryModel::exitStrategy() const
{
    // An absent or non-numeric value reads as 0.
    return m_settings.value(kExitStrategy, QVariant()).toInt();
}

void RepositoryModel::setExitStrategy(int strategy)
{
    m_settings.setValue(kExitStrategy, strategy);
}

bool RepositoryModel::noMoreIpAgentRemind() const
{
    return m_settings.value(kNoMoreIpAgentRemind, QVariant()).toBool();
}

void RepositoryModel::setNoMoreIpAgentRemind(bool noMore)
{
    m_settings.setValue(kNoMoreIpAgentRemind, noMore);
}

QString RepositoryModel::quality() const
{
    return m_settings.value(kQuality, QVariant()).toString();
}

void RepositoryModel::setQuality(QString quality)
{
    m_settings.setValue(kQuality, quality);
}

qint64 RepositoryModel::couponRemindTime() const
{
    return m_settings.value(kCouponRemindTime, QVariant()).toLongLong();
}

void RepositoryModel::setCouponRemindTime(qint64 time)
{
    m_settings.setValue(kCouponRemindTime, time);
}

void RepositoryModel::localClipBoardHistory(QStringList& texts, QList<bool>& checked) const
{
    // The two lists are read independently; nothing here checks that their lengths match.
    texts = m_settings.value(kClipBoardHistoryString, QVariant()).toStringList();
    checked = toBoolList(m_settings.value(kClipBoardHistoryChecked, QVariant()));
}

void RepositoryModel::setLocalClipBoardHistory(QStringList texts, QList<bool> checked)
{
    m_settings.setValue(kClipBoardHistoryString, texts);
    m_settings.setValue(kClipBoardHistoryChecked, toVariantList(checked));
}

QList<bool> RepositoryModel::localClipBoardNoRemindChecked() const
{
    return toBoolList(m_settings.value(kClipBoardNoRemindChecked, QVariant()));
}

void RepositoryModel::setLocalClipBoardNoRemindChecked(QList<bool> checked)
{
    m_settings.setValue(kClipBoardNoRemindChecked, toVariantList(checked));
}

QString RepositoryModel::mediasDelay() const
{
    return m_settings.value(kMediasDelay, QVariant()).toString();
}

void RepositoryModel::setMediasDelay(QString delays)
{
    m_settings.setValue(kMediasDelay, delays);
}

void RepositoryModel::setNetworkIP(QString ip)
{
    m_settings.setValue(kNetworkIP, ip);
}

void RepositoryModel::setNetworkType(QString type)
{
    m_settings.setValue(kNetworkType, type);
}

QStringList RepositoryModel::showedAnnouncement() const
{
    return m_settings.value(kShowedAnnouncement, QVariant()).toStringList();
}

void RepositoryModel::setShowedAnnouncement(QStringList ids)
{
    m_settings.setValue(kShowedAnnouncement, ids);
}

QStringList RepositoryModel::showedUpgradeVersion() const
{
    return m_settings.value(kShowedUpgradeVersion, QVariant()).toStringList();
}

void RepositoryModel::setShowedUpgradeVersion(QStringList versions)
{
    m_settings.setValue(kShowedUpgradeVersion, versions);
}

std::string RepositoryModel::lastPhone() const
{
    const QByteArray phone = QByteArray::fromBase64(readSecret(kLastPhone));
    // The bytes are copied by size, so an embedded zero byte survives; an absent entry decodes to
    // an empty string.
    return std::string(phone.constData(), static_cast<size_t>(phone.size()));
}

void RepositoryModel::setLastPhone(std::string phone)
{
    const QByteArray raw(phone.data(), static_cast<int>(phone.size()));
    // The text is Base64-encoded before it reaches readSecret's counterpart, so the stored form is
    // never the raw number.
    writeSecret(kLastPhone, raw.toBase64());
}

CommonDataType::SavedToken RepositoryModel::tokenInfo() const
{
    const QByteArray decoded = QByteArray::fromBase64(readSecret(kToken));
    const std::string text(decoded.constData(), static_cast<size_t>(decoded.size()));
    CommonDataType::SavedToken token;
    try {
        const nlohmann::json j = JsonRules::parse(text);
        // Any exception from parsing or from_json is logged through withoutContent and the record
        // is still returned, so a broken entry never throws to the caller.
        from_json(j, token);
    } catch (const std::exception& e) {
        LOG_ERROR("{}", withoutContent(e));
    }
    return token;
}

void RepositoryModel::setTokenInfo(const CommonDataType::SavedToken& token)
{
    QByteArray encoded;
    try {
        // Conversion uses the type's to_json; if it throws, nothing is written and any older
        // stored record stays in place.
        const nlohmann::json j = token;
        // Line breaks without indentation; non-ASCII written as \u escapes.
        const std::string text = j.dump(0, ' ', true);
        encoded = QByteArray(text.data(), static_cast<int>(text.size())).toBase64();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", withoutContent(e));
        return;
    }
    writeSecret(kToken, encoded);
}

QByteArray RepositoryModel::readSecret(const QString& key) const
{
    // A value from the secret store wins even if the file still holds one; only when the store
    // returns nothing does the settings file supply the value, or an empty array when it has none.
    if (std::optional<QByteArray> secret = Platform::SecretStore::read(key))
        return *secret;
    return m_settings.value(key, QVariant()).toByteArray();
}

void RepositoryModel::writeSecret(const QString& key, const QByteArray& value)
{
    // After a store write succeeds, the file copy is removed so readSecret cannot fall back to it
    // later if the store stops answering.
    if (Platform::SecretStore::write(key, value)) {
        // Only one copy: the file's is stale from now on.
        m_settings.remove(key);
        return;
    }
    // The file takes the value whenever the store refuses the write.
    m_settings.setValue(key, value);
    // A write the secret store refused must not leave an older copy there,
    // which reads would prefer to the file's.
    if (Platform::SecretStore::available() && !Platform::SecretStore::remove(key))
        LOG_WARN("secret store may still hold an older {}", key);
}
