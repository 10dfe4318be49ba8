#pragma once
#include <memory>

#include <QObject>

#include "OpenParams.h"

// The rules scene of account deletion; it only shows text.
class DeleteAccountRulesViewModel : public QObject,
                                    public std::enable_shared_from_this<DeleteAccountRulesViewModel> {
    Q_OBJECT
public:
    class Delegate {
    };

    explicit DeleteAccountRulesViewModel(Delegate* delegate);
    void init(OpenParams params);

private:
    Delegate* m_delegate;
};
