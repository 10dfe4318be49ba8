#pragma once
#include <memory>

#include <QObject>

#include "OpenParams.h"

// The scene shown after a login refused because the account is being
// deleted: cancelling the deletion hands over to the login window.
class DeleteAccountUnderDeletingViewModel
    : public QObject,
      public std::enable_shared_from_this<DeleteAccountUnderDeletingViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void closeView() = 0;
    };

    explicit DeleteAccountUnderDeletingViewModel(Delegate* delegate);
    void init(OpenParams params);

    // Closes the scene's window, then asks the login window (over the event
    // bus) to log in again with the cancel-deletion flag.
    void cancelDeletion();

private:
    Delegate* m_delegate;
};
