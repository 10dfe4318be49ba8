/*
 * Declares the view model of the deletion's submitted scene, which only keeps the window's
 * delegate; that delegate offers a single operation, closing the view.
 */
#pragma once
#include <memory>

#include <QObject>

#include "OpenParams.h"

// The "request submitted" scene of account deletion.
class DeleteAccountDeleteSubmittedViewModel
    : public QObject,
      public std::enable_shared_from_this<DeleteAccountDeleteSubmittedViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void closeView() = 0;
    };

    explicit DeleteAccountDeleteSubmittedViewModel(Delegate* delegate);
    void init(OpenParams params);

private:
    Delegate* m_delegate;
};
