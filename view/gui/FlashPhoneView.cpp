/*
 * The view creates its view model with itself as delegate, lays out its widgets, then passes the
 * open parameters to the view model. Device ids go straight to the view model, and a shown device
 * model is kept in m_shown.
 */
#include "FlashPhoneView.h"

#include <utility>

// The base view gets empty parameters; the real ones reach only the view model, after setupUi has
// run.
FlashPhoneView::FlashPhoneView(QWidget* parent, OpenParams params)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<FlashPhoneViewModel>(this))
{
    setupUi();
    m_viewModel->init(std::move(params));
}

FlashPhoneView::~FlashPhoneView() = default;

void FlashPhoneView::setupUi() {}
void FlashPhoneView::setDeviceId(std::string deviceId) { m_viewModel->setDeviceId(std::move(deviceId)); }
void FlashPhoneView::showDeviceModel(CommonDataType::DeviceModelInfo info) { m_shown = std::move(info); }
void FlashPhoneView::closeView() { hide(); }
void FlashPhoneView::openView() { show(); }
void FlashPhoneView::randomGenerateDeviceModel() {}
void FlashPhoneView::saveDeviceModel() {}
