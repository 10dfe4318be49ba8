/*
 * Declares the submitted scene: a delegate of its own view model whose only outward signal is
 * sigClose. The view model is held by shared pointer and created in the constructor with this view
 * as its delegate.
 */
#pragma once
#include <memory>

#include "DeleteAccountDeleteSubmittedViewModel.h"
#include "ZorBaseView.h"

// Scene 2 of account deletion: the request was submitted.
class DeleteAccountDeleteSubmittedView : public ZorBaseView, public DeleteAccountDeleteSubmittedViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeleteAccountDeleteSubmittedView(OpenParams params, QWidget* parent = nullptr);
    ~DeleteAccountDeleteSubmittedView() override;

    // DeleteAccountDeleteSubmittedViewModel::Delegate
    void closeView() override;

Q_SIGNALS:
    void sigClose();

private:
    void setupUi();

    std::shared_ptr<DeleteAccountDeleteSubmittedViewModel> m_viewModel;
};
