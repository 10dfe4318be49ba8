/*
 * The run page of the IP proxy. It creates its view model with itself as delegate, passes the base
 * view empty parameters, and hands the real parameters to the view model after setupUi. openView
 * and closeView only show and hide the widget.
 */
#include "IpAgentRunPageView.h"

#include <utility>

IpAgentRunPageView::IpAgentRunPageView(QWidget* parent, OpenParams params)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<IpAgentRunPageViewModel>(this))
{
    setupUi();
    m_viewModel->init(std::move(params));
}

IpAgentRunPageView::~IpAgentRunPageView() = default;

void IpAgentRunPageView::setupUi() {}
void IpAgentRunPageView::openView() { show(); }
void IpAgentRunPageView::onIpProxyDisabled(bool) {}
void IpAgentRunPageView::onIpProxyEnabled(bool) {}
void IpAgentRunPageView::updateRemainingTime() {}
void IpAgentRunPageView::updateCurrentIp(QString) {}
void IpAgentRunPageView::closeView() { hide(); }
void IpAgentRunPageView::onEnableAgent(bool) {}
void IpAgentRunPageView::onChangeIpAddress() {}
void IpAgentRunPageView::refreshProxyState() {}
void IpAgentRunPageView::setSwitchSilently(bool) {}
