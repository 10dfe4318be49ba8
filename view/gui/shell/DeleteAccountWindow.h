#pragma once
#include <memory>

#include "DeleteAccountViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;
class QStackedWidget;

// Account deletion, view type 30: four scenes in one fixed-size window.
//   0 rules, 1 SMS confirmation, 2 request submitted, 3 already under deletion.
// The open parameter "scene" = "under_deleting" starts on scene 3 (showing
// "under_deleting_msg"); anything else starts on scene 0.
class DeleteAccountWindow : public ZorBaseWindow, public DeleteAccountViewModel::Delegate {
    Q_OBJECT
public:
    enum Scene { Rules = 0, SmsConfirmation = 1, DeleteSubmitted = 2, UnderDeleting = 3 };

    explicit DeleteAccountWindow(OpenParams params);
    ~DeleteAccountWindow() override;

    // Shows the scene and its title; other numbers change nothing.
    void switchScene(int scene);
    int currentScene() const;

private:
    void setupUi();

    QLabel* m_title = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::shared_ptr<DeleteAccountViewModel> m_viewModel;
};
