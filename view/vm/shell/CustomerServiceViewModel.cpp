/*
 * Builds the customer-service page address in three steps: the configured link is read from
 * CustomizeSettingsModel, a token is requested, and pageAddress fills the encoded token in before
 * the delegate loads the result. Loading starts from the event bus's LoadCustomerService and is
 * skipped once m_loaded is set, which happens only after an address reaches the page. Failures
 * before the token request show the generic load-failure toast, while a failed token request shows
 * the server's message.
 */
#include "CustomerServiceViewModel.h"

#include <utility>

#include "CommonKeys.h"
#include "CommonRequest.h"
#include "CommonResp.h"
#include "CustomizeSettingsModel.h"
#include "LinkRules.h"
#include "Log.h"
#include "LogSecrets.h"
#include "ModelResult.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

// The placeholder is searched for literally in the configured link.
const std::string kAuthTokenField = "{auth_token}";

void toast(const std::string& text)
{
    if (auto notification = getModel<UINotificationModel>())
        notification->showToast(text, false);
}

void showLoadFailure()
{
    toast(CustomerServiceViewModel::loadFailureText().toStdString());
}

}

QString CustomerServiceViewModel::loadFailureText()
{
    return tr("Fail to load customer service page");
}

CustomerServiceViewModel::CustomerServiceViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

CustomerServiceViewModel::~CustomerServiceViewModel() = default;

void CustomerServiceViewModel::init(OpenParams)
{
    connectEvents();
}

void CustomerServiceViewModel::connectEvents()
{
    // Without an application or a bus nothing is connected, so no event ever loads the page.
    ZorApplication* app = ZorApplication::instance();
    std::shared_ptr<ZorEventBus> bus = app ? app->eventBus() : nullptr;
    if (!bus)
        return;
    connect(bus.get(), qOverload<ZorEventDataType::LoadCustomerService>(&ZorEventBus::sigOnZorEvent), this,
            qOverload<ZorEventDataType::LoadCustomerService>(&CustomerServiceViewModel::onZorEvent));
}

void CustomerServiceViewModel::onZorEvent(ZorEventDataType::LoadCustomerService)
{
    if (!m_loaded)
        loadCustomerService();
}

std::string CustomerServiceViewModel::pageAddress(const std::string& link, const std::string& encodedToken)
{
    // Replaced as text: the link may hold other braces (or none), and nothing
    // in it or in the token is read as a pattern.
    std::string filled = link;
    // The search resumes after the inserted token, so a token that itself contains the placeholder
    // is not replaced again. Example: the link "a={auth_token}&b={auth_token}" with the token "xy"
    // gives "a=xy&b=xy".
    for (size_t pos = filled.find(kAuthTokenField); pos != std::string::npos;
         pos = filled.find(kAuthTokenField, pos + encodedToken.size()))
        filled.replace(pos, kAuthTokenField.size(), encodedToken);

    // The address carries the user's token: https to one of the operator's
    // own origins, or nothing.
    if (!LinkRules::allow(filled, LinkRules::Use::TokenLink, "customer_service_url link"))
        return {};
    return filled;
}

void CustomerServiceViewModel::loadCustomerService()
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings) {
        showLoadFailure();
        return;
    }
    // Only a weak pointer goes into the callbacks, so the replies do not keep the view model
    // alive.
    std::weak_ptr<CustomerServiceViewModel> weak = shared_from_this();
    settings->getConfig({ CommonKeys::kCustomerServiceUrl, CommonKeys::kLink },
                        [weak](ModelResult result, CustomizeSettings::GetConfig::Res res) {
                            // A link that could never make a page address fails here,
                            // before a token is asked for (the refusal is logged).
                            if (!result.success || res.value.empty() || pageAddress(res.value, "t").empty()) {
                                showLoadFailure();
                                return;
                            }
                            // The failure toast above is shown even when the view model is gone.
                            // Past this point, a gone view model ends the flow before any token is
                            // asked for.
                            if (weak.expired())
                                return;
                            CommonRequest().getAuthToken(
                                [weak, link = std::move(res.value)](const GetAuthTokenResp& resp) {
                                    auto self = weak.lock();
                                    if (!self)
                                        return;
                                    if (!resp.ok) {
                                        toast(ModelResult(resp).message);
                                        return;
                                    }
                                    // The page may write its own address, or the token
                                    // it read from it, to its console, which is logged.
                                    Util::holdLogSecret(Util::LogSecret::LinkToken, resp.auth_token);
                                    // The real token is URL-encoded before it is placed, unlike
                                    // the probe value "t" used in the first check.
                                    const std::string address = pageAddress(link, Util::urlEncode(resp.auth_token));
                                    if (address.empty()) {
                                        showLoadFailure();
                                        return;
                                    }
                                    self->m_delegate->visitUrl(address);
                                    // This is set only after the address is handed over, so after
                                    // any failure a later LoadCustomerService event can try again.
                                    self->m_loaded = true;
                                });
                        });
}

void CustomerServiceViewModel::uploadClientLog()
{
    LOG_DEBUG("uploadClientLog");
    // The callback captures nothing, so a failed upload is still reported after the view model is
    // gone.
    CommonRequest().uploadLog([](const UploadLogResp& resp) {
        if (!resp.ok)
            toast(ModelResult(resp).message);
    });
}
