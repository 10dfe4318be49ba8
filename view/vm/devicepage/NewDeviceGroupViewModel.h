#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "ClosingWindowDelegate.h"
#include "OpenParams.h"

// Behind the new-group dialog: refuses reserved names and creates the group.
class NewDeviceGroupViewModel : public QObject, public std::enable_shared_from_this<NewDeviceGroupViewModel> {
    Q_OBJECT
public:
    class Delegate : public virtual ClosingWindowDelegate {
    protected:
        ~Delegate() = default;
    };

    explicit NewDeviceGroupViewModel(Delegate* delegate);

    void init(OpenParams params);
    // Sends the name as given; the dialog closes when the server took it.
    void newDeviceGroup(std::string name);

private:
    Delegate* m_delegate;
};

// A name no user group may take (the built-in group's, as the user sees it).
bool isReservedGroupName(const std::string& name);
