#include "OrderPushes.h"

std::optional<PushDataType::OrderCreated> OrderPushes::show(const std::string& qrcodeId)
{
    m_currentQrcode = qrcodeId;
    m_currentOrderId.clear();
    auto announced = m_announced.find(qrcodeId);
    if (announced == m_announced.end())
        return std::nullopt;
    return announced->second;
}

void OrderPushes::forget(const std::string& qrcodeId)
{
    if (qrcodeId != m_currentQrcode)
        return;
    m_currentQrcode.clear();
    m_currentOrderId.clear();
}

void OrderPushes::clear()
{
    m_currentQrcode.clear();
    m_currentOrderId.clear();
    m_announced.clear();
    m_paidEarly.clear();
}

OrderPushes::Created OrderPushes::created(const PushDataType::OrderCreated& order)
{
    if (order.qrcode_id.empty() || order.order_id.empty())
        return {};
    if (order.qrcode_id != m_currentQrcode) {
        // Kept until its code's answer arrives or the page closes.
        m_announced[order.qrcode_id] = order;
        return {};
    }
    m_announced.erase(order.qrcode_id);
    m_currentOrderId = order.order_id;
    return { true, m_paidEarly.erase(order.order_id) > 0 };
}

bool OrderPushes::paid(const PushDataType::OrderPaid& order)
{
    if (order.order_id.empty())
        return false;
    if (order.order_id == m_currentOrderId)
        return true;
    // Paid before its announcement reached us: kept for the match, unless it
    // is an order that was announced for another code.
    for (const auto& entry : m_announced) {
        if (entry.second.order_id == order.order_id)
            return false;
    }
    if (m_currentOrderId.empty() && !m_currentQrcode.empty())
        m_paidEarly.insert(order.order_id);
    return false;
}
