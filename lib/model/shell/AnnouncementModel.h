#pragma once
#include <functional>
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"

namespace Announcement {
namespace GetAnnouncements {
// The current notice; both empty when the query failed.
struct Res {
    std::string content; // HTML
    std::string notice_id;
};
}
}

// Shows the operator's current announcement once per notice id on this
// computer: after each user-record update, until it has opened one in this
// run, it asks for the current notice and opens the announcement window over
// the main window when the notice has content and an id not shown before.
// The shown ids are kept under "data/ShowedAnnouncement".
class AnnouncementModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = AnnouncementModelType;

    using GetAnnouncementsCallback = std::function<void(ModelResult, Announcement::GetAnnouncements::Res)>;

    explicit AnnouncementModel(QObject* parent = nullptr);
    // Follows UserSessionModel::sigUserInfoUpdated.
    void init() override;
    void uninit() override;

    // Asks for the current notice; the callback runs on the GUI thread, and
    // not at all when this model is gone by then.
    void getAnnouncements(GetAnnouncementsCallback callback);

    // Whether the id is among the stored ones (exact comparison).
    bool isAnnouncementShowed(std::string noticeId);
    // Adds the id to the stored ones; an id already there is kept once.
    void setAnnouncementShowed(std::string noticeId);

    // True once the announcement window was opened in this run.
    bool hasShown() const { return m_shown; }

public Q_SLOTS:
    void showAnnouncement();

private:
    bool m_shown = false;
};
