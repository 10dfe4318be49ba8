#include "UserOperationCmder.h"

UserOperationCmder::UserOperationCmder(QObject* parent)
    : QObject(parent)
{
}

void UserOperationCmder::onWheelTimer() { }
