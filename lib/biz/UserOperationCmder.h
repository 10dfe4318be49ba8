#pragma once
#include <QObject>

// Builds the group-control commands that mirror one device window's input to
// several devices. The command set arrives with the device window; the class
// already carries its declared slot.
class UserOperationCmder : public QObject {
    Q_OBJECT
public:
    explicit UserOperationCmder(QObject* parent = nullptr);

private Q_SLOTS:
    // Ends a run of wheel steps.
    void onWheelTimer();
};
