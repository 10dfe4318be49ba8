#include "RedeemExchange.h"

#include <set>

#include "DeviceMgnModel.h"
#include "DialogRequest.h"
#include "Log.h"
#include "ZorApplication.h"

namespace RedeemExchange {

// Both code lists are reduced to sets, so repeated codes count once; rejected counts the distinct
// refused codes that were actually sent.
void announce(const ResponseBase& resp, const std::string& msg, const std::vector<std::string>& sentCodes,
              const std::vector<std::string>& invalidCodes)
{
    const std::set<std::string> sent(sentCodes.begin(), sentCodes.end());
    size_t rejected = 0;
    for (const std::string& code : std::set<std::string>(invalidCodes.begin(), invalidCodes.end()))
        rejected += sent.count(code);
    LOG_INFO("redeem answer: ok={}, codes={}, rejected={}", resp.ok, sent.size(), rejected);
    if (resp.ok)
        DialogRequest::toast(msg, true);
    else
        DialogRequest::toastFailure(resp);
    // Example: sent {A, B, C} and refused {B} give rejected 1, below 3, so a failed answer still
    // reloads the list. A failure that names no refused codes, or one that refuses all sent codes,
    // reloads nothing.
    const bool someRedeemed = resp.ok || (!invalidCodes.empty() && rejected < sent.size());
    if (!someRedeemed)
        return;
    if (auto devices = getModel<DeviceMgnModel>())
        devices->queryDevices([](ModelResult, DeviceMgn::GetDevices::Res) { });
}

}
