#pragma once
// Logic of the upgrade prompt: what is offered, whether it is forced, and
// going on to the download.
#include <memory>
#include <string>

#include <QObject>

#include "OpenParams.h"

class UpgradeViewModel : public QObject, public std::enable_shared_from_this<UpgradeViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // A forced upgrade has no "Skip", and closing the prompt ends the client.
        virtual void setForceUpgrade(bool force) = 0;
        // The release notes.
        virtual void setTips(std::string tips) = 0;
    };

    explicit UpgradeViewModel(Delegate* delegate);

    // Records the offered version as shown, then tells the window whether it
    // is forced and what it brings. The parameters are not read.
    void init(OpenParams params);
    // "Upgrade now": reported, then the download window opens modal over the
    // prompt.
    void upgradeNow();

private:
    Delegate* m_delegate = nullptr;
};
