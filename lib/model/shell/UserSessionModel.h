#pragma once
// The signed-in user's session: SMS codes, sign-in by phone number and SMS
// code, the token (kept across starts when the user asks for automatic
// login), the cached user record, sign-out, account deletion, the token put
// into web links, and the client-log upload the server can ask for.
#include <cstdint>
#include <string>

#include <QObject>
#include <QString>

#include "CommonDataType.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "PushDataType.h"

class QProcess;

namespace UserSession {

namespace SendSmsCode {
struct Param {
    std::string ctcode; // country code, digits only
    std::string phone;  // digits only
};
// Filled only when the request succeeded.
struct Res {
    std::string captcha;
    int cooldown = 0; // seconds before another code may be asked for
};
}

namespace SendDeleteAccountSmsCode {
struct Res {
    std::string captcha;
    int cooldown = 0;
};
}

namespace UserLogin {
struct Param {
    bool autoLogin = false; // keep the session for the next start
    std::string ctcode;
    std::string phone;
    std::string captcha;        // the SMS code
    bool removeCanceling = false; // cancel a pending account deletion
};
struct Res {
};
}

namespace DeleteAccount {
struct Res {
};
}

namespace GetUserInfo {
struct Res {
    bool debug = false;
    std::string nickname;
    std::string phone;
    std::string user_id;
    int64_t register_time = 0;
    std::string user_type;
    bool exclusive_customer_service = false;
};
}

namespace FillUrlWithAuthToken {
struct Res {
    std::string url;
};
}

}

class UserSessionModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = UserSessionModelType;

    // The archiver of the client-log upload and the file platform's upload
    // endpoint.
    static constexpr const char* kDefaultArchiverPath = "/usr/bin/7za";
    static constexpr const char* kDefaultLogUploadUrl = "https://files.korvane.cloud/uxc/file/new/";

    using SendSmsCodeCallback = ModelCallback<UserSession::SendSmsCode::Res>;
    using SendDeleteAccountSmsCodeCallback = ModelCallback<UserSession::SendDeleteAccountSmsCode::Res>;
    using UserLoginCallback = ModelCallback<UserSession::UserLogin::Res>;
    using DeleteAccountCallback = ModelCallback<UserSession::DeleteAccount::Res>;
    using GetUserInfoCallback = ModelCallback<UserSession::GetUserInfo::Res>;
    using FillUrlWithAuthTokenCallback = ModelCallback<UserSession::FillUrlWithAuthToken::Res>;

    explicit UserSessionModel(QObject* parent = nullptr);
    ~UserSessionModel() override;

    // Follows the pushed "upload_log" and "cancellation_by_other_endpoint",
    // and its own user-record updates.
    void init() override;
    void uninit() override;

    // Asks for a sign-in SMS code. The callback runs on the GUI thread, also
    // when this model is gone by then.
    void sendSmsCode(UserSession::SendSmsCode::Param param, SendSmsCodeCallback callback);

    // Signs in. On success the token and the cipher offset are in force,
    // stored for the next start when param.autoLogin is set (cleared
    // otherwise), and sigUserDidLogin is emitted before the callback runs.
    // A country code or number that is not all digits fails without a request.
    void userLogin(UserSession::UserLogin::Param param, UserLoginCallback callback);

    // True when automatic sign-in is on and a session token is stored.
    bool canAutoLogin() const;
    // Restores the stored session (cipher offset and token) without asking
    // the server, and announces it.
    void autoLogin();
    bool isLoggedIn() const;
    // The signed-in user's token; empty when nobody is signed in.
    std::string token() const;
    CommonDataType::UserInfo userInfo() const;
    bool hasExclusiveCustomerService() const;

    // The user record: the cached one at once (before this returns), else
    // fetched; a successful fetch caches it and emits sigUserInfoUpdated.
    void getUserInfo(GetUserInfoCallback callback);

    // Emits sigUserBeforeLogout, deletes the token on the server and, whatever
    // the answer, clears the session and emits sigUserDidLogout.
    void logout();

    // Replaces "{auth_token}" in the link with a freshly fetched token,
    // percent-encoded. A link without the placeholder comes back unchanged at
    // once; the token goes only into https links on the operator's own
    // origins, and a refusal is logged under field (where the link came from).
    void fillUrlWithAuthToken(std::string url, FillUrlWithAuthTokenCallback callback,
                              std::string field = "link");

    // Opens the exclusive-customer-service dialog when the account has the
    // service and the dialog has not been shown yet.
    void checkShowExclusiveCustomerService();

    void sendDeleteAccountSmsCode(SendDeleteAccountSmsCodeCallback callback);
    void deleteAccount(std::string captcha, DeleteAccountCallback callback);

    // ---- client-log upload ----------------------------------------------
    // Collects the log files into a private temporary folder and archives
    // them; the archive is then uploaded with the pushed token.
    void uploadLogfiles(PushDataType::UploadLog record);
    // Uploads the archive on the worker pool, then removes the folder
    // whatever the outcome; on success reports the archive's address.
    void uploadLogZip(std::string fileToken, std::string zipPath, std::string tempDir);
    // Reads "url" from the file platform's answer and reports it with the
    // cached user id. GUI thread.
    void reportLogicLoguploaded(std::string responseText);
    // Removes the folder and everything in it.
    static bool removeLogDir(std::string path);

    // Where the upload takes its parts from; the defaults are the product's.
    void setArchiverPath(QString path);
    QString archiverPath() const;
    void setLogUploadUrl(std::string url);
    std::string logUploadUrl() const;
    // Folder whose "*.txt" and "*.log" files are collected (default: the
    // program's log folder).
    void setLogSourceDir(QString dir);
    QString logSourceDir() const;
    // Prefix of the temporary folders (default: the media module's log
    // folder under the temporary location).
    void setLogTempPrefix(QString prefix);
    QString logTempPrefix() const;

Q_SIGNALS:
    void sigUserDidLogin();
    void sigUserBeforeLogout();
    void sigUserDidLogout();
    void sigUserInfoUpdated();

public Q_SLOTS:
    void onPushUploadLog(PushDataType::UploadLog);
    void onUserInfoUpdated();
    void onLogout();

private:
    void onArchiverFinished(QProcess* process, const std::string& fileToken, const std::string& zipPath,
                            const std::string& tempDir);

    std::string m_token;
    bool m_openEventPending = false;
    CommonDataType::UserInfo m_userInfo;

    QString m_archiverPath;
    std::string m_logUploadUrl;
    QString m_logSourceDir;
    QString m_logTempPrefix;
};
