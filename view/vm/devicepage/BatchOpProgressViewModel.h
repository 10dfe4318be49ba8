#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "BatchOperationModel.h"
#include "OpenParams.h"

// Behind the progress page of a batch app operation: follows the pushed app
// states of the batch's devices for its package and tells how many devices
// have finished, failed or not.
class BatchOpProgressViewModel : public QObject, public std::enable_shared_from_this<BatchOpProgressViewModel> {
    Q_OBJECT
public:
    enum BatchType { NotSet = 0, Launch = 1, Terminate = 2, Uninstall = 3 };

    class Delegate {
    public:
        virtual void setHintText(QString text) = 0;
        // cur of total devices reached a final state, failed or not.
        virtual void setProgress(int cur, int total) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit BatchOpProgressViewModel(Delegate* delegate);

    // Follows the batch app operations model; the parameters are not read.
    void init(OpenParams params);
    // "op" ("launch", "terminate", "uninstall") and "devices" (JSON array
    // text of ids); malformed values are logged and leave the previous ones.
    void setBatchOpData(OpenParams params);
    // The package whose states count; shows 0 of the total again.
    void setPackageName(std::string packageName);
    void updateHintText();

    int batchType() const { return m_batchType; }
    int finishedCount() const { return static_cast<int>(m_finished.size()); }

public Q_SLOTS:
    void onAppStatusChanged(std::string deviceId, BatchOpAppStatus status, std::string packageName);

private:
    // The batch app operations model's app states reach onAppStatusChanged.
    void connectModel();

    Delegate* m_delegate;
    int m_batchType = NotSet;
    std::vector<std::string> m_deviceIds;
    std::string m_package;
    std::set<std::string> m_finished;
};
