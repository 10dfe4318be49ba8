#pragma once
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "OpenParams.h"

class AdbModel;

// Behind the ADB debugging window: forwards start and stop to the ADB model
// and turns the model's signals into calls of the window. Debugging itself
// lives in the model, so a window opened while it runs is rebuilt from the
// model's state.
class AdbViewModel : public QObject, public std::enable_shared_from_this<AdbViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void onDebuggingStarted() = 0;
        virtual void onDebuggingStopped() = 0;
        virtual void onDeviceResult(bool success, std::string deviceName) = 0;
        virtual void setIntroText(std::string text) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit AdbViewModel(Delegate* delegate);
    ~AdbViewModel() override;

    void init(OpenParams params);
    void startDebugging();
    void stopDebugging();

    // A name from outside as it goes into rich text: HTML-escaped and held
    // in a direction isolate (U+2068 ... U+2069), so that a right-to-left
    // mark in it cannot turn the rest of the line around.
    static QString richTextName(const std::string& name);

    // One line per device lent to the user, each ending in "<br>": those are
    // not debugged. Names are escaped, the result goes into rich text.
    std::string authorizedDevicesNotice() const;

public Q_SLOTS:
    void onAdbStateChanged(bool enabled);
    void onAdbStartError(std::string msg);
    void onAdbDeviceResult(bool success, std::string deviceName);

private:
    void connectModel();
    void queryIntroText();
    // Idle, or debugging with the outcomes gathered so far.
    void showModelState(const AdbModel& model);

    Delegate* m_delegate;
};
