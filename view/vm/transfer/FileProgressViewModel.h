#pragma once
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "CommonDataType.h"
#include "OpenParams.h"

// What the install and the push progress windows share: rows for each device
// and file of the job, and the pushed outcomes turned into row states.
// Rows are keyed by device id, so that two devices of the same name keep
// apart.
class FileProgressViewModel : public QObject {
    Q_OBJECT
public:
    // Row states.
    static constexpr int kRunning = 0;
    static constexpr int kSucceeded = 1;
    static constexpr int kFailed = 2;

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void addItem(QString deviceId, QString deviceName, QString fileName, int status) = 0;
        // Every row of that device and file takes the status.
        virtual void updateItem(QString deviceId, QString fileName, int status) = 0;
    };

    // filesKey: the member of the "param" object that lists the files.
    FileProgressViewModel(Delegate* delegate, const char* filesKey);
    ~FileProgressViewModel() override;

    void init(OpenParams params);

    // The device's name, and whether the account's device list holds it.
    std::pair<QString, bool> deviceNameOf(const std::string& deviceId) const;

protected:
    // Connects the model's outcome signal for this kind of job.
    virtual void connectResults() = 0;
    void onResult(const std::string& deviceId, const std::string& filename, bool success);

private:
    Delegate* m_delegate;
    const char* m_filesKey;
    std::vector<CommonDataType::Device> m_devices;
};
