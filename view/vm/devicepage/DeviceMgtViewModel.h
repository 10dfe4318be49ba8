#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "OpenParams.h"

class QTimer;

// The device page's rules: which selected devices a batch operation may act
// on, the confirmations' aftermath, the server-set batch size and interval,
// analytics, the batch device requests and the windows that do the rest.
class DeviceMgtViewModel : public QObject, public std::enable_shared_from_this<DeviceMgtViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void showLoading(bool show) = 0;
        virtual void setMarqueeVisible(bool visible) = 0;
    };

    // What checkBatchDevices decided: the devices a batch may act on, or why not.
    struct BatchDevicesCheck {
        std::vector<std::string> devices;
        QString message; // empty when ok
        bool ok = false;
    };

    // The batch operations, as the page's batchOp takes them.
    enum BatchType : int {
        LaunchApp = 0,
        TerminateApp = 1,
        UninstallApp = 2,
        Reboot = 3,
        Restore = 4,
        RootOn = 5,
        RootOff = 6,
    };

    static constexpr int kDefaultBatchIntervalSeconds = 10;

    explicit DeviceMgtViewModel(Delegate* delegate);
    ~DeviceMgtViewModel() override;

    // Follows the news banner, reads the batch interval and reloads the list.
    void init(OpenParams params);

    BatchDevicesCheck checkBatchDevices() const;

    void batchLaunchApp(std::vector<std::string> ids);
    void batchTerminateApp(std::vector<std::string> ids);
    void batchUninstallApp(std::vector<std::string> ids);
    void batchRebootPhones(std::vector<std::string> ids);
    void batchRestorePhones(std::vector<std::string> ids);
    void batchRoot(bool open, std::vector<std::string> ids);
    // Applies the batch-size limit, then sends the request or opens the
    // window of the type.
    void doBatchOp(int type, std::vector<std::string> ids);
    // False (with a toast) while the interval since the last passing check
    // has not run out; a passing check starts the interval anew.
    bool checkBatchInterval();
    void readBatchInterval();

    void batchModifyAlias();
    void batchReplacePhones();
    void openRemoteStorage();
    void syncOperationChecked(bool on);
    void refreshDevices();
    void routeToCloudPhone(QString id);

    int batchIntervalSeconds() const { return m_batchIntervalSeconds; }
    // Whether a batch reboot or restore would be refused for the interval now.
    bool batchIntervalActive() const;
    // Milliseconds of the interval still to run; -1 when none runs.
    int batchIntervalRemainingMs() const;

    // The compact JSON text of an array of ids, as window parameters carry it.
    static std::string idsToJson(const std::vector<std::string>& ids);

public Q_SLOTS:
    void onShowMarquee(std::string msg);
    void onHideMarquee();

private:
    // Reports the batch entry's analytics event with the usual extra data.
    void reportBatch(const char* action, const std::vector<std::string>& ids) const;
    // Reboot, restore, root on or off.
    void sendBatchRequest(int type, std::vector<std::string> ids);

    Delegate* m_delegate;
    bool m_syncHintShown = false;
    QTimer* m_batchTimer = nullptr;
    int m_batchIntervalSeconds = kDefaultBatchIntervalSeconds;
};
