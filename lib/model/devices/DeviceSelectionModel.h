#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "Model.h"
#include "ModelType.h"

// The one set of devices the user has ticked, shared by every view of the
// device page. Every change goes through setDeviceSelected, which reports
// exactly the ids whose state changed, so views that write their rows back
// after applying a report start no loop.
class DeviceSelectionModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceSelectionModelType;

    explicit DeviceSelectionModel(QObject* parent = nullptr);
    // Follows the user's sign-out.
    void init() override;
    void uninit() override;

    void setDeviceSelected(std::vector<std::string> ids, bool selected);
    // Copies, in the set's iteration order.
    std::vector<std::string> selectedDeviceIds() const;
    bool isDeviceSelected(const std::string& id) const;
    // Of the selection: the devices lent to this account.
    std::vector<std::string> selectedAccreditedDeviceIds() const;
    // Of the selection: the running devices of the device list.
    std::vector<std::string> selectedRunningDeviceIds() const;
    // Unselects every selected id, also ids whose device has left the list
    // (those the list holds first, in list order).
    void unselectAll();

Q_SIGNALS:
    void sigDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);

public Q_SLOTS:
    void onLogout();

private:
    std::unordered_set<std::string> m_selected;
};
