#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "OpenParams.h"

// Behind the environment switch: lists the server environments, and records
// the chosen one for the next start before ending the client.
class SwitchEnvironmentViewModel : public QObject,
                                   public std::enable_shared_from_this<SwitchEnvironmentViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setEnvironmentNames(std::vector<std::string> names) = 0;
        virtual void setCurrentEnvironment(int index) = 0;
    };

    explicit SwitchEnvironmentViewModel(Delegate* delegate);

    // The parameters are not read; shows the names and the one in use.
    void init(OpenParams params);
    // Stores the name at index under "setting/environment" (the running
    // client keeps its environment), then asks for a restart and ends the
    // event loop with 0 when that dialog finishes. An index outside the list
    // does nothing.
    void switchEnvironment(int index);

private:
    Delegate* m_delegate = nullptr;
};
