#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "ClosingWindowDelegate.h"
#include "OpenParams.h"

// Behind the alias dialog: one device gets the typed text as its alias; a
// batch of devices gets a prefix and a start index from which the server
// numbers their aliases.
class ModifyDeviceAliasViewModel : public QObject, public std::enable_shared_from_this<ModifyDeviceAliasViewModel> {
    Q_OBJECT
public:
    class Delegate : public virtual ClosingWindowDelegate {
    public:
        virtual void setAliasText(std::string text) = 0;
        virtual void setTitleText(QString title) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit ModifyDeviceAliasViewModel(Delegate* delegate);

    // Reads "device_id" and "devices" (JSON array text). With neither the
    // dialog has nothing to name and closes.
    void init(OpenParams params);
    void showDeviceInfo();
    bool isBatch() const;
    // Sends the text unchanged: an empty alias is the server's to judge.
    void modifyAlias(std::string text);
    void modifyBatchAlias(std::string text);
    void modifySingleAlias(std::string text);

    bool hasDevice() const { return !m_deviceId.empty(); }

private:
    Delegate* m_delegate;
    std::string m_deviceId;
    std::vector<std::string> m_devices;
};

// The text without its trailing (Unicode decimal) digits, and those digits:
// "Game007" gives "Game" and "007", "A1B2" gives "A1B" and "2".
std::pair<QString, QString> splitTrailingDigits(const QString& text);
