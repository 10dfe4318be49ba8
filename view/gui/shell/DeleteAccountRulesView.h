/*
 * Declares the rules scene. It only emits sigClose or sigContinue and keeps a shared pointer to a
 * view model created with this view as its delegate.
 */
#pragma once
#include <memory>

#include "DeleteAccountRulesViewModel.h"
#include "ZorBaseView.h"

// Scene 0 of account deletion: what deleting the account means.
class DeleteAccountRulesView : public ZorBaseView, public DeleteAccountRulesViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeleteAccountRulesView(OpenParams params, QWidget* parent = nullptr);
    ~DeleteAccountRulesView() override;

Q_SIGNALS:
    void sigClose();
    void sigContinue();

private:
    void setupUi();

    std::shared_ptr<DeleteAccountRulesViewModel> m_viewModel;
};
