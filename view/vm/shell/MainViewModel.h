#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "ModelResult.h"
#include "OpenParams.h"
#include "ZorEventBus.h"

// The main window's view model: fetches the user record once at start and
// signs out when the session turns out to be invalid, closes the main window
// and opens the login window after any sign-out, applies the exit strategy
// when the main window is closed, keeps the daily coupon reminder, and sends
// the navigation's analytics events.
class MainViewModel : public QObject, public std::enable_shared_from_this<MainViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // Closes the main window for good.
        virtual void closeWindow() = 0;
        virtual void hideWindow() = 0;
        // Normal state (neither minimised nor maximised), activated.
        virtual void showWindow() = 0;
    };

    // How a failed user-record fetch is handled.
    enum class UserInfoFailure {
        SessionInvalid, // the server refused the session: sign out at once
        Transport,      // no server answer: keep the session, offer a retry
        Server,         // any other server answer: tell the user, then sign out
    };

    explicit MainViewModel(Delegate* delegate);
    ~MainViewModel() override;

    // Follows sign-out and the window-visibility event, then fetches the
    // user record.
    void init(OpenParams params);

    void logout();
    // Where closing the main window leads: quit, hide to the tray, or ask.
    void applyExitStrategy();

    // True when the stored remind time lies in the past.
    bool shouldShowCouponRemind() const;
    // The next reminder is due at the coming local midnight.
    void deferCouponRemind();

    void reportDeviceTabClick();
    void reportPurchaseTabClick();
    void reportIpagentTabClick();
    void reportSettingTabClick();
    void reportFaqTabClick();

    // The rule applied to a failed fetch of the user record; see the .cpp.
    static UserInfoFailure classifyUserInfoFailure(const ModelResult& result);

public Q_SLOTS:
    void onUserDidLogout();
    void onZorEvent(ZorEventDataType::SetMainWindowVisible param);

private:
    void fetchUserInfo();
    void onUserInfoFailed(const ModelResult& result);
    void report(const std::string& event);

    Delegate* m_delegate;
};
