#pragma once
#include <memory>

#include <QObject>
#include <QString>

#include "OpenParams.h"

// The "Contact Customer Service" dialog: shows the opener's title and text;
// its button asks for a client-log upload, switches the main window to the
// customer-service page and closes the dialog.
class NavigateToCustomerServiceViewModel : public QObject,
                                           public std::enable_shared_from_this<NavigateToCustomerServiceViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setTitle(QString title) = 0;
        virtual void setContent(QString content) = 0;
        virtual void closeWindow() = 0;
    };

    explicit NavigateToCustomerServiceViewModel(Delegate* delegate);

    // Reads "title" and "content" (UTF-8; missing keys are empty texts).
    void init(OpenParams params);
    void contactCustomerService();

private:
    void applyParams(const OpenParams& params);

    Delegate* m_delegate;
};
