/*
 * Fills the customer-service dialog from its open parameters, and on the button runs three steps
 * in order. First it requests a log upload, then it signals through the application's event bus
 * that customer service should be shown, and then it closes the dialog. init only forwards its
 * parameters to applyParams.
 */
#include "NavigateToCustomerServiceViewModel.h"

#include <string>

#include "CommonRequest.h"
#include "CommonResp.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {

QString param(const OpenParams& params, const char* key)
{
    // A missing key gives a null QString, which the delegate receives as empty text; a found value
    // is read as UTF-8.
    const auto it = params.find(key);
    return it == params.end() ? QString() : QString::fromStdString(it->second);
}

}

NavigateToCustomerServiceViewModel::NavigateToCustomerServiceViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void NavigateToCustomerServiceViewModel::init(OpenParams params)
{
    applyParams(params);
}

void NavigateToCustomerServiceViewModel::applyParams(const OpenParams& params)
{
    m_delegate->setTitle(param(params, "title"));
    m_delegate->setContent(param(params, "content"));
}

void NavigateToCustomerServiceViewModel::contactCustomerService()
{
    // The outcome of the upload request changes nothing here: the user is
    // taken to customer service either way.
    CommonRequest().uploadLog([](const UploadLogResp&) {});
    // With no application instance or no event bus the signal is skipped, but the dialog still
    // closes below.
    if (ZorApplication* app = ZorApplication::instance()) {
        if (std::shared_ptr<ZorEventBus> bus = app->eventBus())
            emit bus->sigOnZorEvent(ZorEventDataType::ShowCustomerService());
    }
    m_delegate->closeWindow();
}
