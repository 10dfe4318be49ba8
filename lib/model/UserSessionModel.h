#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// The signed-in user's session. Sign-in by SMS code arrives with the session
// work; for now it restores a stored session at start-up.
class UserSessionModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = UserSessionModelType;

    explicit UserSessionModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // True when automatic sign-in is on and a session token is stored.
    bool canAutoLogin() const;
    // Restores the stored session (cipher offset and token) and announces it.
    void autoLogin();
    // The signed-in user's token; empty when nobody is signed in.
    std::string token() const;
    bool isLoggedIn() const { return m_loggedIn; }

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
    std::string m_token;
    bool m_loggedIn = false;
};
