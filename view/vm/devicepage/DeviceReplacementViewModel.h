#pragma once
// The view model of the device replacement window: the window's two pages
// carry the work, so it holds only its delegate and reads nothing at init.
#include <memory>

#include <QObject>

#include "OpenParams.h"

class DeviceReplacementViewModel : public QObject, public std::enable_shared_from_this<DeviceReplacementViewModel> {
    Q_OBJECT
public:
    // The window's side: nothing is asked of it.
    class Delegate {
    public:
        virtual ~Delegate() = default;
    };

    explicit DeviceReplacementViewModel(Delegate* delegate);

    void init(OpenParams params);
    Delegate* delegate() const { return m_delegate; }

private:
    Delegate* m_delegate = nullptr;
};
