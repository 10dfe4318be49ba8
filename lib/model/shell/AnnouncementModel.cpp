/*
 * Shows each notice once: an update of the user record calls showAnnouncement, which asks for the
 * current notice through getAnnouncements. A notice with content and an id not yet stored has its
 * id saved in RepositoryModel and is routed as the announcement window over the main window.
 * m_shown then stops further queries in this run.
 */
#include "AnnouncementModel.h"

#include <memory>
#include <utility>

#include <QString>
#include <QStringList>

#include "CommonRequest.h"
#include "OpenParams.h"
#include "RepositoryModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

namespace {
constexpr int kAnnouncementViewType = 3;
constexpr int kMainViewType = 7;
}

AnnouncementModel::AnnouncementModel(QObject* parent)
    : QObject(parent)
{
}

void AnnouncementModel::init()
{
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserInfoUpdated, this, &AnnouncementModel::showAnnouncement);
}

void AnnouncementModel::uninit() { }

void AnnouncementModel::showAnnouncement()
{
    // Only a handled notice sets m_shown, so two updates before the first answer can query twice.
    // The id stored by the first answer keeps the second from opening the window again.
    if (m_shown)
        return;
    std::weak_ptr<Model> weak = weak_from_this();
    getAnnouncements([weak](ModelResult result, Announcement::GetAnnouncements::Res res) {
        auto model = weak.lock();
        if (!model || !result.success)
            return;
        auto self = std::static_pointer_cast<AnnouncementModel>(model);
        if (res.content.empty() || self->isAnnouncementShowed(res.notice_id))
            return;
        // Stored first: a notice counts as shown even if its window cannot open.
        self->setAnnouncementShowed(res.notice_id);
        ZorApplication* app = ZorApplication::instance();
        if (auto views = app ? app->viewManager() : nullptr) {
            OpenParams params;
            params["content"] = res.content;
            params["id"] = res.notice_id;
            views->Route(kAnnouncementViewType, std::move(params), kMainViewType, false);
        }
        // This is set even when no view manager exists, so no later update queries again in this
        // run.
        self->m_shown = true;
    });
}

void AnnouncementModel::getAnnouncements(GetAnnouncementsCallback callback)
{
    std::weak_ptr<Model> weak = weak_from_this();
    CommonRequest().getAnnouncements([weak, callback = std::move(callback)](const GetAnnouncementsResp& resp) {
        if (weak.expired())
            return;
        Announcement::GetAnnouncements::Res res;
        // On failure res stays empty; success or failure travels in ModelResult.
        if (resp.ok) {
            res.content = resp.content;
            res.notice_id = resp.notice_id;
        }
        if (callback)
            callback(ModelResult(resp), std::move(res));
    });
}

bool AnnouncementModel::isAnnouncementShowed(std::string noticeId)
{
    auto repo = getModel<RepositoryModel>();
    // Without a repository every id counts as unseen, and setAnnouncementShowed stores nothing.
    return repo && repo->showedAnnouncement().contains(QString::fromStdString(noticeId));
}

void AnnouncementModel::setAnnouncementShowed(std::string noticeId)
{
    auto repo = getModel<RepositoryModel>();
    if (!repo)
        return;
    QStringList ids = repo->showedAnnouncement();
    ids.append(QString::fromStdString(noticeId));
    // removeDuplicates keeps the first occurrence, so the stored order stays the order in which
    // notices were first shown.
    ids.removeDuplicates();
    repo->setShowedAnnouncement(ids);
}
