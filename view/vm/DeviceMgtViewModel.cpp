/*
 * Turns the news model's show and hide signals into calls that make or take away room for the
 * banner on the device page. init must run before any signal reaches this object, and a null
 * delegate makes both slots do nothing.
 */
#include "DeviceMgtViewModel.h"

#include "MarqueeModel.h"
#include "ZorApplication.h"

DeviceMgtViewModel::DeviceMgtViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

DeviceMgtViewModel::~DeviceMgtViewModel() = default;

void DeviceMgtViewModel::init(OpenParams /*params*/)
{
    // With no news model in place no connection is made, so the banner space stays as the page
    // first set it.
    if (auto marquee = getModel<MarqueeModel>()) {
        connect(marquee.get(), &MarqueeModel::sigShowMarquee, this, &DeviceMgtViewModel::onShowMarquee);
        connect(marquee.get(), &MarqueeModel::sigHideMarquee, this, &DeviceMgtViewModel::onHideMarquee);
    }
}

void DeviceMgtViewModel::onShowMarquee(std::string /*msg*/)
{
    // The banner shows the text itself; the page only makes room for it.
    if (m_delegate)
        m_delegate->setMarqueeVisible(true);
}

void DeviceMgtViewModel::onHideMarquee()
{
    if (m_delegate)
        m_delegate->setMarqueeVisible(false);
}
