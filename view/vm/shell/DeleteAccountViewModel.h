#pragma once
#include <memory>

#include <QObject>

#include "OpenParams.h"

// The account-deletion window's own view model; the scenes do the work.
class DeleteAccountViewModel : public QObject, public std::enable_shared_from_this<DeleteAccountViewModel> {
    Q_OBJECT
public:
    class Delegate {
    };

    explicit DeleteAccountViewModel(Delegate* delegate);
    void init(OpenParams params);

private:
    Delegate* m_delegate;
};
