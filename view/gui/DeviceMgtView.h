#pragma once
#include <memory>

#include "DeviceMgtViewModel.h"
#include "ZorBaseView.h"

class MarqueeNewsView;

// The device page of the main window (index 0 of its page stack). For now it
// holds only the news banner; the device list and its bar come with the
// device page's own work.
class DeviceMgtView : public ZorBaseView, public DeviceMgtViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceMgtView(QWidget* parent);
    ~DeviceMgtView() override;

    void setMarqueeVisible(bool visible) override;

    MarqueeNewsView* marqueeView() const { return m_marquee; }

private:
    std::shared_ptr<DeviceMgtViewModel> m_viewModel;
    MarqueeNewsView* m_marquee = nullptr;
};
