#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "ClosingWindowDelegate.h"
#include "OpenParams.h"

namespace CommonDataType {
struct Device;
}

// One row of the replacement list.
struct DeviceReplacementItemInfo {
    bool enabled = false; // may be replaced
    std::string name;
    std::string remainingTime; // rental time left, as text
    int remainingCount = 0;    // replacements left
    std::string id;
};

// Behind the "Replace Device" tab: lists the chosen own devices with their
// time and replacements left, knows which may be replaced, and sends one
// replacement request for the picked ones.
class DeviceReplacementReplaceViewModel : public QObject,
                                          public std::enable_shared_from_this<DeviceReplacementReplaceViewModel> {
    Q_OBJECT
public:
    class Delegate : public virtual ClosingWindowDelegate {
    public:
        virtual void updateDeviceList(std::vector<DeviceReplacementItemInfo> items) = 0;
        virtual void updateRuleText(std::string rule) = 0;
        virtual void selectAll() = 0;

    protected:
        ~Delegate() = default;
    };

    explicit DeviceReplacementReplaceViewModel(Delegate* delegate);

    // Reads "devices" (JSON array text of ids), follows device-list reloads
    // and loads the server's minimum time and rules; the rows come with them.
    void init(OpenParams params);
    void deviceReplace(std::vector<std::string> ids, bool keepData);
    void updateDeviceListInfo();

    int minimumHours() const { return m_minimumHours; }

public Q_SLOTS:
    void onDeviceUpdated();

private:
    void loadSettings();

    Delegate* m_delegate;
    std::vector<std::string> m_deviceIds;
    int m_minimumHours = 1;
    std::string m_ruleText;
};

// Whether the device may be replaced at now (epoch seconds): replacements
// left, and strictly more than minimumHours of rental time left. The time
// left is signed: an expired device has a negative one.
bool isDeviceReplaceable(const CommonDataType::Device& device, int minimumHours, int64_t now);
