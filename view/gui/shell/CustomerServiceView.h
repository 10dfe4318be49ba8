#pragma once
#include <memory>
#include <string>

#include "CustomerServiceViewModel.h"
#include "ZorBaseView.h"

class BaseWebEnginePage;
class BaseWebEngineView;
class BridgeObject;
class QContextMenuEvent;
class QWebChannel;

// The customer-service page of the main window: a web page on the shared
// default profile (which carries the bridge script) with the web-channel
// object "Bridge", through which the page can ask for a client-log upload.
// A right click anywhere offers only "Refresh". A page that fails to load
// gives way to the view's own failure text with a Refresh button, never to
// the browser's error page (which would show the address and its token).
class CustomerServiceView : public ZorBaseView, public CustomerServiceViewModel::Delegate {
    Q_OBJECT
public:
    explicit CustomerServiceView(QWidget* parent = nullptr);
    ~CustomerServiceView() override;

    void visitUrl(std::string url) override;

    CustomerServiceViewModel* viewModel() const { return m_viewModel.get(); }
    BaseWebEnginePage* webPage() const { return m_page; }

public Q_SLOTS:
    void onUploadClientLog();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setupUi();
    void setupFailureState();
    void showFailure(bool failed);

    BaseWebEngineView* m_webView = nullptr;
    QWidget* m_failure = nullptr;
    BaseWebEnginePage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    BridgeObject* m_bridge = nullptr;
    std::shared_ptr<CustomerServiceViewModel> m_viewModel;
};
