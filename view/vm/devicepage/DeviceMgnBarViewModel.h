#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "ModelResult.h"
#include "OpenParams.h"

struct BatchOperationListResp;

// The device page bar's logic: which batch entries and switches the server
// lets the bar offer (its display list and the device-transfer switch), the
// synchronous-operation switch of the device connection model, and the bar's
// analytics reports.
class DeviceMgnBarViewModel : public QObject, public std::enable_shared_from_this<DeviceMgnBarViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setSyncOperateVisible(bool visible) = 0;
        // The synchronous-operation switch changed, whoever turned it (the
        // box itself, or a group window that stopped its group).
        virtual void setSyncOperationChecked(bool checked) = 0;
        // Whether the device menu offers "Device transfer" from its next opening on.
        virtual void setDeviceTransferEnabled(bool enabled) = 0;
    };

    // Keys of the server's display list read here.
    static constexpr const char* kBatchStartApp = "batch_start_app";
    static constexpr const char* kBatchStopApp = "batch_stop_app";
    static constexpr const char* kSyncOperate = "sync_operate";

    explicit DeviceMgnBarViewModel(Delegate* delegate);
    ~DeviceMgnBarViewModel() override;

    // Asks for the display list, switches synchronous operation off and reads
    // the device-transfer switch. The parameters are not used.
    void init(OpenParams params);

    // The display list as known now; while it is empty each call asks the
    // server again (the answer arrives later).
    std::vector<std::string> getBatchOpDisplayList();
    bool showBatchStartApp();
    bool showBatchStopApp();
    bool showSyncOperate();

    void setSyncOperationEnabled(bool enabled);

    // One analytics event without extra data.
    void report(const std::string& action);
    void reportBulkOperationClick();
    void reportMiniScreenClick();

    // The answers of the two server lookups.
    void onDisplayList(const BatchOperationListResp& resp);
    void onDeviceTransferConfig(const ModelResult& result, const std::string& value);

private:
    bool displayListHas(const char* key);

    Delegate* m_delegate;
    std::vector<std::string> m_displayList;
};
