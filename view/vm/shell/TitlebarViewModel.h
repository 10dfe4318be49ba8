#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "ModelResult.h"
#include "OpenParams.h"

// The title bar's logic: the advertising icon from the server-side
// configuration, the message button following the messages model, the
// relaunch button once a silently downloaded version is ready, and the
// account actions of the avatar menu.
class TitlebarViewModel : public QObject, public std::enable_shared_from_this<TitlebarViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // Starts loading the image into the advertising button and shows it.
        virtual void showAdIcon(std::string imageUrl) = 0;
        // Shows the message button, with its red dot exactly when hasUnread.
        virtual void showPushMsgButton(bool hasUnread) = 0;
        virtual void setRelaunchVisible(bool visible) = 0;
    };

    explicit TitlebarViewModel(Delegate* delegate);
    ~TitlebarViewModel() override;

    // Follows the messages and silent-upgrade models, then asks for the
    // advertising icon's configuration. The parameters are not used.
    void init(OpenParams params);

    // Reports the click and opens the icon's link in the browser (with a
    // fresh token when it asks for one); nothing when there is no link.
    void openAdUrl();
    // Asks whether to relaunch; OK starts the launcher and quits.
    void confirmRelaunch();
    // Signs out at once.
    void logout();
    // The signed-in user's phone number.
    std::string userPhone() const;

    // The advertising icon's link; empty until a configuration with one
    // has been read.
    const std::string& adUrl() const { return m_adUrl; }

    // The answer to the configuration lookup of the advertising icon (group
    // "welfare_icon", key "link"): a JSON object with "img" and optionally
    // "url". A failed lookup or an empty value changes nothing, silently; a
    // value that does not hold the object is logged and changes nothing.
    void onAdIconConfig(const ModelResult& result, const std::string& value);

public Q_SLOTS:
    void onPushMsgStatusChanged();
    void onNewVersionReady(int version);

private:
    void connectModels();
    void queryAdIcon();

    Delegate* m_delegate;
    std::string m_adUrl;
};
