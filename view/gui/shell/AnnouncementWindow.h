#pragma once
#include <memory>
#include <string>

#include "AnnouncementViewModel.h"
#include "ZorBaseWindow.h"

class BaseWebEngineView;
class QScrollArea;

// The operator's current notice (view type 3): its HTML in a web page inside
// a fixed scroll area. Links never navigate the page; they open in the system
// browser, with the user's token filled in where a link asks for it.
class AnnouncementWindow : public ZorBaseWindow, public AnnouncementViewModel::Delegate {
    Q_OBJECT
public:
    explicit AnnouncementWindow(OpenParams params);
    ~AnnouncementWindow() override;

    void setAnnouncement(std::string content, std::string id) override;

    BaseWebEngineView* webView() const { return m_webView; }

public Q_SLOTS:
    void onViewScroll(int delta);
    void onUrlRequest(QString url);

private:
    void setupUi();

    QScrollArea* m_scrollArea = nullptr;
    BaseWebEngineView* m_webView = nullptr;
    std::shared_ptr<AnnouncementViewModel> m_viewModel;
};
