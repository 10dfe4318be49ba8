/*
 * Ends a code page's redeem request. A success toasts msg and asks for a device reload whose
 * answer is ignored, and a failure toasts the response. Either way, the refused codes are then
 * marked on the page.
 */
#include "RedeemExchange.h"

#include "DeviceMgnModel.h"
#include "DialogRequest.h"
#include "Log.h"
#include "ZorApplication.h"

namespace RedeemExchange {

void finish(CodePage* page, const ResponseBase& resp, const std::string& msg, size_t sent,
            const std::vector<std::string>& invalidCodes)
{
    LOG_INFO("redeem answer: ok={}, codes={}, refused={}", resp.ok, sent, invalidCodes.size());
    page->showLoading(false);
    if (resp.ok) {
        DialogRequest::toast(msg, true);
        if (auto devices = getModel<DeviceMgnModel>())
            devices->queryDevices([](ModelResult, DeviceMgn::GetDevices::Res) { });
    } else {
        DialogRequest::toastFailure(resp);
    }
    page->markInvalidCodes(invalidCodes);
}

}
