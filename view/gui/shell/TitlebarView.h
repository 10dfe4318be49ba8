#pragma once
#include <memory>
#include <string>

#include "TitlebarViewModel.h"
#include "ZorBaseView.h"

class PushMsgButton;
class TitleAdBtn;
class UxDefaultButton;

// The strip across the top of the main window: caption with the version,
// the relaunch button, the advertising icon, the message button, the avatar
// menu, and the minimise, maximise and close buttons whose signals the main
// window acts on.
class TitlebarView : public ZorBaseView, public TitlebarViewModel::Delegate {
    Q_OBJECT
public:
    explicit TitlebarView(QWidget* parent = nullptr);
    ~TitlebarView() override;

    void showAdIcon(std::string imageUrl) override;
    void showPushMsgButton(bool hasUnread) override;
    void setRelaunchVisible(bool visible) override;

    const std::shared_ptr<TitlebarViewModel>& viewModel() const { return m_viewModel; }

Q_SIGNALS:
    void sigMinimized();
    void sigMaximized();
    void sigClosed();

public Q_SLOTS:
    void onRelaunchClicked();
    void onAvatarClicked();
    void onAdClicked();
    void onPushMsgClicked();

private:
    void setupUi();

    std::shared_ptr<TitlebarViewModel> m_viewModel;
    UxDefaultButton* m_relaunchBtn = nullptr;
    TitleAdBtn* m_adBtn = nullptr;
    UxDefaultButton* m_avatarBtn = nullptr;
    PushMsgButton* m_pushMsgBtn = nullptr;
};
