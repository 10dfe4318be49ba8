#pragma once
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "OpenParams.h"

// The announcement window's view model: hands the notice to the window and
// opens the notice's links in the system browser, with the user's token put
// in where a link asks for it.
class AnnouncementViewModel : public QObject, public std::enable_shared_from_this<AnnouncementViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // The notice's HTML and its id (UTF-8).
        virtual void setAnnouncement(std::string content, std::string id) = 0;
    };

    explicit AnnouncementViewModel(Delegate* delegate);

    // Reads "content" and "id" (missing keys are empty texts).
    void init(OpenParams params);

    // Fills the token into the link (UTF-8) and opens it; a failure is shown
    // as a toast and nothing opens. An answer after the window closed is
    // dropped.
    void openUrl(std::string url);

private:
    Delegate* m_delegate;
};
