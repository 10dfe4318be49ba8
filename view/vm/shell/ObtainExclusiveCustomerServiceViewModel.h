#pragma once
#include <memory>

#include <QObject>
#include <QString>

#include "OpenParams.h"

// The "Exclusive Customer Service" dialog: the translated default text at
// once, replaced by the operator's configured text when it arrives.
class ObtainExclusiveCustomerServiceViewModel
    : public QObject,
      public std::enable_shared_from_this<ObtainExclusiveCustomerServiceViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setContent(QString content) = 0;
        virtual void closeWindow() = 0;
    };

    explicit ObtainExclusiveCustomerServiceViewModel(Delegate* delegate);

    void init(OpenParams params);

    // The text shown until (or unless) the configured one arrives.
    static QString defaultTips();

private:
    void showDefaultTips();
    void queryVipTips();

    Delegate* m_delegate;
};
