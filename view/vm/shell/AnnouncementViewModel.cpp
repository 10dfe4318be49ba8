/*
 * Passes the notice from the open parameters to the window. Its links open only after the session
 * model has put the user's token into them, and that reply is bound to this object through
 * shared_from_this.
 */
#include "AnnouncementViewModel.h"

#include "ModelResult.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

// Returns the value stored under key, or an empty string when the key is absent.
std::string param(const OpenParams& params, const char* key)
{
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

}

AnnouncementViewModel::AnnouncementViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void AnnouncementViewModel::init(OpenParams params)
{
    m_delegate->setAnnouncement(param(params, "content"), param(params, "id"));
}

void AnnouncementViewModel::openUrl(std::string url)
{
    auto session = getModel<UserSessionModel>();
    if (!session)
        return;
    session->fillUrlWithAuthToken(
        std::move(url), weakCallback(shared_from_this(), [](ModelResult result, UserSession::FillUrlWithAuthToken::Res res) {
            if (result.success) {
                Util::openUrl(QString::fromStdString(res.url));
                return;
            }
            // A failed fill shows the model's message and opens nothing.
            if (auto notification = getModel<UINotificationModel>())
                notification->showToast(result.message, false);
        }),
        "announcement content link");
}
