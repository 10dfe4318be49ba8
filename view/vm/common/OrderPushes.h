#pragma once
// Which pushed order events belong to the QR code a payment page shows. The
// server pushes "order_created" and "order_paid" for every order of the
// account (another page, another client); only the events of the code on
// screen may move its dialog, in whatever order they and the order's own
// answer arrive.
#include <map>
#include <optional>
#include <set>
#include <string>

#include "PushDataType.h"

class OrderPushes {
public:
    // The code now on screen; its announcement, when that came first, is
    // returned to be handled as if it arrived now.
    std::optional<PushDataType::OrderCreated> show(const std::string& qrcodeId);
    // The code is no longer on screen (cancelled).
    void forget(const std::string& qrcodeId);
    // The page closed: nothing is on screen and nothing kept.
    void clear();

    struct Created {
        bool ours = false;      // the order of the code on screen, now the current one
        bool paidEarly = false; // its payment came before its announcement
    };
    Created created(const PushDataType::OrderCreated& order);
    // Whether the payment is the current order's.
    bool paid(const PushDataType::OrderPaid& order);

    const std::string& currentOrderId() const { return m_currentOrderId; }

private:
    std::string m_currentQrcode;
    std::string m_currentOrderId;
    std::map<std::string, PushDataType::OrderCreated> m_announced; // by QR id
    std::set<std::string> m_paidEarly;                            // order ids paid before being matched
};
