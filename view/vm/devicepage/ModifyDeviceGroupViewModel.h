#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "ClosingWindowDelegate.h"
#include "OpenParams.h"

// Behind the rename dialog: refuses reserved names, closes without a request
// when the name did not change, and otherwise renames the group.
class ModifyDeviceGroupViewModel : public QObject, public std::enable_shared_from_this<ModifyDeviceGroupViewModel> {
    Q_OBJECT
public:
    class Delegate : public virtual ClosingWindowDelegate {
    public:
        virtual void setGroupNameText(std::string name) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit ModifyDeviceGroupViewModel(Delegate* delegate);

    // Reads "group_name" and "group_id" and shows the name.
    void init(OpenParams params);
    void showGroupName();
    void modifyGroupName(std::string name);

private:
    Delegate* m_delegate;
    std::string m_groupName;
    std::string m_groupId;
};
