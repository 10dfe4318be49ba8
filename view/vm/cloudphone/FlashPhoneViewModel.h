#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "DeviceRecords.h"
#include "OpenParams.h"

// Behind the identity editor of a device window: loads the device's stored
// identity (or a freshly generated one) from the server and makes the shown
// identity the device's own. The identity last read as stored is kept, so
// that closing the editor drops an unsaved random one.
class FlashPhoneViewModel : public QObject, public std::enable_shared_from_this<FlashPhoneViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // Every identity that arrives, and the kept one on restore.
        virtual void showDeviceModel(CommonDataType::DeviceModelInfo info) = 0;
        virtual void closeView() = 0;

    protected:
        ~Delegate() = default;
    };

    // One shown field of an identity, in the editor's row order. The caption
    // is source text of the editor's translation context ("FlashPhoneView").
    struct Field {
        const char* key; // the record's JSON key
        const char* caption;
        std::string CommonDataType::DeviceModelInfo::*member;
    };
    static const std::vector<Field>& fields();

    explicit FlashPhoneViewModel(Delegate* delegate);

    // "device_id" names the device; a non-empty one is loaded at once.
    void init(OpenParams params);
    // Names the device and reloads its stored identity, also for the same id.
    void setDeviceId(std::string deviceId);
    const std::string& deviceId() const { return m_deviceId; }

    // refresh false: the stored identity; true: a newly generated candidate.
    void getDeviceModel(bool refresh);
    // Asks the user, then saves the identity's model id; the server judges
    // the identity and its answer is shown. Without a model id (nothing
    // loaded yet) there is nothing to save.
    void saveDeviceModel(const CommonDataType::DeviceModelInfo& info);
    // The kept identity back on display.
    void restoreDeviceModel();

    const CommonDataType::DeviceModelInfo& keptDeviceModel() const { return m_kept; }


private:
    void sendSave(const CommonDataType::DeviceModelInfo& info);

    Delegate* m_delegate;
    std::string m_deviceId;
    CommonDataType::DeviceModelInfo m_kept;
    quint64 m_loadSerial = 0; // drops answers of superseded loads
};
