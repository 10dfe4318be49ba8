#pragma once
#include <memory>

#include "DeleteAccountUnderDeletingViewModel.h"
#include "ZorBaseView.h"

// Scene 3 of account deletion: the account is already being deleted (shown
// after a refused login); the deletion can be cancelled from here.
class DeleteAccountUnderDeletingView : public ZorBaseView, public DeleteAccountUnderDeletingViewModel::Delegate {
    Q_OBJECT
public:
    // Reads "under_deleting_msg" from the parameters.
    explicit DeleteAccountUnderDeletingView(OpenParams params, QWidget* parent = nullptr);
    ~DeleteAccountUnderDeletingView() override;

    // DeleteAccountUnderDeletingViewModel::Delegate
    void closeView() override;

Q_SIGNALS:
    void sigClose();

private:
    void setupUi();
    void onCancelDeleteClicked();

    std::shared_ptr<DeleteAccountUnderDeletingViewModel> m_viewModel;
};
