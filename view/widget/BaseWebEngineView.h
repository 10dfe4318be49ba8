#pragma once
#include <string>

#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

class BaseWebEnginePage;
class QWebEngineProfile;

// Installed on each view's private profile; lets every request through.
class BaseWebEngineUrlRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// A web view in a private, off-the-record profile of its own that never opens
// browser windows inside the client (a page's new window goes to the system
// browser, http and https only, or to sigUrlRequest, and loads nothing
// itself), reports wheel turns, and can show an HTML fragment with the
// client's look. A pop-up's script gets no dialog, like the page's.
class BaseWebEngineView : public QWebEngineView {
    Q_OBJECT
public:
    explicit BaseWebEngineView(QWidget* parent = nullptr);
    ~BaseWebEngineView() override;

    // true: a page's request for a new window is reported as sigUrlRequest
    // instead of being opened in the system browser.
    void setEmitNewWindowRequests(bool emitRequests) { m_emitNewWindowRequests = emitRequests; }
    // Shows the HTML fragment (server content) inside a <div>, after the
    // client's style block: black 14 px text, green links, narrow images.
    // Its scripts do not run and it loads nothing but https images.
    void setHtmlBody(const std::string& body);

    // How long a page's pop-up may wait for its first address before it is
    // dropped.
    static constexpr int kPopupLifetimeMs = 10000;
    void setPopupLifetime(int ms) { m_popupLifetimeMs = ms; }
    // The pop-up still waiting for its first address; null when none.
    BaseWebEngineView* pendingPopup() const { return m_popup; }

    BaseWebEnginePage* basePage() const { return m_ownPage; }
    QWebEngineProfile* privateProfile() const { return m_profile; }

    // The style block put in front of every fragment.
    static const char* htmlStyleBlock();

signals:
    void onWheel(int delta);
    void sigUrlRequest(QString url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    void openPopupUrl(const QUrl& url);
    void dropPopup();

    QWebEngineProfile* m_profile = nullptr;
    QPointer<BaseWebEnginePage> m_ownPage;
    QPointer<BaseWebEngineView> m_popup;
    bool m_emitNewWindowRequests = false;
    int m_popupLifetimeMs = kPopupLifetimeMs;
};
