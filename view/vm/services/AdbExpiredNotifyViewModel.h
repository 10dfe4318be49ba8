#pragma once
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "OpenParams.h"

// Behind the ADB expiry notice: collects the names of the devices whose ADB
// connection ended because they expired, one line each, for as long as the
// notice is open.
class AdbExpiredNotifyViewModel : public QObject, public std::enable_shared_from_this<AdbExpiredNotifyViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setContent(QString text) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit AdbExpiredNotifyViewModel(Delegate* delegate);
    ~AdbExpiredNotifyViewModel() override;

    void init(OpenParams params);
    // The heading line and one line per expired device, as last shown.
    const QString& message() const { return m_message; }

public Q_SLOTS:
    void onAdbDeviceExpired(std::string deviceName);

private:
    void connectModel();

    QString m_message;
    Delegate* m_delegate;
};
