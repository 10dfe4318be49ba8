/*
 * Fills the redeem-code window from its open parameters and guards its closing. init parses the
 * code list and builds the validity line, then hands both to the delegate. A malformed list is
 * logged without its text and shown as empty. confirmLeave raises the notification model's confirm
 * dialog, and an OK tells the delegate to close if this view model still exists.
 */
#include "RedeemCodeDisplayViewModel.h"

#include <QDialog>
#include <QPointer>
#include <nlohmann/json.hpp>

#include "ConfirmDialog.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "ZorApplication.h"

namespace {
// A missing key reads as an empty string. Absent text parameters therefore reach the delegate as
// empty text, and an absent code list fails to parse.
std::string param(const OpenParams& params, const char* key)
{
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// A parse error quotes the input near it ("; last read: '...'"), which would
// put a piece of a code in the log.
std::string withoutInput(const std::exception& e)
{
    std::string text = e.what();
    // Cuts the message at the quoted input; a message without that marker is kept whole.
    const auto pos = text.find("; last read:");
    if (pos != std::string::npos)
        text.resize(pos);
    return text;
}
}

RedeemCodeDisplayViewModel::RedeemCodeDisplayViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCodeDisplayViewModel::init(OpenParams params)
{
    std::vector<std::string> codes;
    try {
        codes = nlohmann::json::parse(param(params, "exchange_codes")).get<std::vector<std::string>>();
    } catch (const nlohmann::json::exception& e) {
        LOG_AS("RedeemCodeDisplayViewModel::init", spdlog::level::err, "{}", withoutInput(e));
        // The window then shows no codes instead of failing to open.
        codes.clear();
    }
    // For example, recharge_type "VIP" and recharge "30" give "VIP-30 days" in the untranslated
    // text.
    const QString typeText = tr("%1-%2 days")
                                 .arg(QString::fromStdString(param(params, "recharge_type")),
                                      QString::fromStdString(param(params, "recharge")));
    m_delegate->setExchangeCodes(std::move(codes));
    m_delegate->setValidity(typeText.toStdString(), param(params, "expire_time"));
}

void RedeemCodeDisplayViewModel::confirmLeave()
{
    auto notifications = getModel<UINotificationModel>();
    if (!notifications)
        return;
    QDialog* dialog = notifications->showConfirmDialog(
        tr("After leaving this page, you will not be able to check the redemption code. Have you copied it?")
            .toStdString(),
        true, std::string(), std::string(), std::string(), false, true);
    if (!dialog)
        return;
    // The dialog can outlive this view model. The weak pointer turns a late OK into nothing once
    // it is gone.
    std::weak_ptr<RedeemCodeDisplayViewModel> weak = weak_from_this();
    connect(dialog, &QDialog::accepted, this, [weak] {
        if (auto self = weak.lock())
            self->m_delegate->closeConfirmed();
    });
}
