#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "OpenParams.h"
#include "ZorEventBus.h"

// Works out the customer-service page's address: the server-side link with a
// fresh session token in it. The page is loaded on the first switch to it and
// on every later switch until a load has succeeded; Refresh loads it again.
class CustomerServiceViewModel : public QObject, public std::enable_shared_from_this<CustomerServiceViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // Loads the address (UTF-8) into the page.
        virtual void visitUrl(std::string url) = 0;
    };

    explicit CustomerServiceViewModel(Delegate* delegate);
    ~CustomerServiceViewModel() override;

    // Follows the event bus's LoadCustomerService.
    void init(OpenParams params);

    // Configured link, then a fresh token, then the page. A missing, failed,
    // empty or unusable link shows "Fail to load customer service page"; a
    // failed token request shows the server's message.
    void loadCustomerService();

    // Asks the server for a client-log upload; only a failure is shown.
    void uploadClientLog();

    // "Fail to load customer service page", translated: the toast of a failed
    // load, also shown by the view when the page itself did not load.
    static QString loadFailureText();

    // True once an address has been handed to the page.
    bool loaded() const { return m_loaded; }

    // The page address from the configured link: every "{auth_token}" is
    // replaced, as text, by the token already encoded for a URL; nothing else
    // in the link is interpreted. Empty, with a warning naming the setting,
    // when the result is not https on one of the operator's own origins.
    static std::string pageAddress(const std::string& link, const std::string& encodedToken);

public Q_SLOTS:
    void onZorEvent(ZorEventDataType::LoadCustomerService);

private:
    void connectEvents();

    Delegate* m_delegate;
    bool m_loaded = false;
};
