#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "OpenParams.h"

// The device page's view model. For now it only shows and hides the news
// banner as the news model asks; the device list comes with the device page.
class DeviceMgtViewModel : public QObject, public std::enable_shared_from_this<DeviceMgtViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setMarqueeVisible(bool visible) = 0;
    };

    explicit DeviceMgtViewModel(Delegate* delegate);
    ~DeviceMgtViewModel() override;

    // Follows the news model's show and hide signals.
    void init(OpenParams params);

public Q_SLOTS:
    void onShowMarquee(std::string msg);
    void onHideMarquee();

private:
    Delegate* m_delegate;
};
