/*
 * Lays out the device page as a vertical column. The news banner sits on top, hidden until the
 * delegate callback setMarqueeVisible shows it.
 */
#include "DeviceMgtView.h"

#include <QVBoxLayout>

#include "MarqueeNewsView.h"
#include "ViewHelpers.h"

DeviceMgtView::DeviceMgtView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<DeviceMgtViewModel>(this))
{
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    // The device-management bar goes above the banner, the device list below.
    m_marquee = new MarqueeNewsView(this);
    m_marquee->setFixedHeight(24);
    m_marquee->hide();
    layout->addWidget(m_marquee);
    // The stretch takes the spare height, so the banner stays pinned at the top.
    layout->addStretch();
    m_viewModel->init(initParams());
}

DeviceMgtView::~DeviceMgtView() = default;

void DeviceMgtView::setMarqueeVisible(bool visible)
{
    m_marquee->setVisible(visible);
}
