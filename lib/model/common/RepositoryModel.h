#pragma once
// Typed access to the state the client keeps between runs: preferences under
// "setting/..." and remembered data under "data/...". Every accessor goes
// straight to the per-user settings store, so the key names, value types and
// encodings are an external interface and must not change.
//
// The session token record and the remembered phone number are secrets: they
// go to the desktop's secret store when one answers, and otherwise stay in
// the user-only settings file under the same keys and encodings.
#include <string>

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "CommonDataType.h"
#include "Model.h"
#include "ModelType.h"

class RepositoryModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = RepositoryModelType;

    explicit RepositoryModel(QObject* parent = nullptr);
    ~RepositoryModel() override;

    void init() override;
    void uninit() override;

    // "setting/agreeProtocol"
    bool agreeProtocol() const;
    void setAgreeProtocol(bool agree);

    // "setting/autoLogin"
    bool autoLogin() const;
    void setAutoLogin(bool autoLogin);

    // "setting/domain": compact JSON of a CommonDataType::RepositoryDomain,
    // kept and returned verbatim.
    QString domain() const;
    void setDomain(QString domain);
    // "setting/uploadHost": the file platform's host (and port) for cloud-disk
    // uploads; empty when the built-in host applies.
    QString uploadHost() const;
    void setUploadHost(QString host);

    // "setting/environment": written only.
    void setEnvironment(QString environment);

    // "setting/exitStrategy": 0 ask, 1 hide to the tray, 2 quit.
    int exitStrategy() const;
    void setExitStrategy(int strategy);

    // "setting/noMoreIpAgentRemind"
    bool noMoreIpAgentRemind() const;
    void setNoMoreIpAgentRemind(bool noMore);

    // "setting/quality"
    QString quality() const;
    void setQuality(QString quality);

    // "data/CouponRemindTime": epoch seconds.
    qint64 couponRemindTime() const;
    void setCouponRemindTime(qint64 time);

    // "data/LocalClipBoardHistoryString" and "data/LocalClipBoardHistoryChecked",
    // two parallel lists. The out-lists are replaced, not appended to.
    void localClipBoardHistory(QStringList& texts, QList<bool>& checked) const;
    void setLocalClipBoardHistory(QStringList texts, QList<bool> checked);

    // "data/LocalClipBoardNoRemindChecked"
    QList<bool> localClipBoardNoRemindChecked() const;
    void setLocalClipBoardNoRemindChecked(QList<bool> checked);

    // "data/MediasDelay": compact JSON array of media-server delays.
    QString mediasDelay() const;
    void setMediasDelay(QString delays);

    // "data/NetworkIP" and "data/NetworkType": written only.
    void setNetworkIP(QString ip);
    void setNetworkType(QString type);

    // "data/ShowedAnnouncement": notice ids already shown.
    QStringList showedAnnouncement() const;
    void setShowedAnnouncement(QStringList ids);

    // "data/ShowedUpgradeVersion": versions whose upgrade dialog was shown.
    QStringList showedUpgradeVersion() const;
    void setShowedUpgradeVersion(QStringList versions);

    // "data/lastPhone": Base64 of the phone number's bytes.
    std::string lastPhone() const;
    void setLastPhone(std::string phone);

    // "data/token": Base64 of the record's JSON text. A record that cannot be
    // read comes back as offset -1 and an empty token.
    CommonDataType::SavedToken tokenInfo() const;
    void setTokenInfo(const CommonDataType::SavedToken& token);

private:
    // Secret entries: the secret store when it answers, the settings file
    // otherwise, under the same key.
    QByteArray readSecret(const QString& key) const;
    void writeSecret(const QString& key, const QByteArray& value);

    // Set before m_settings exists: the store must be user-only before QSettings
    // first writes it.
    bool m_privateStore;
    QSettings m_settings;
};
