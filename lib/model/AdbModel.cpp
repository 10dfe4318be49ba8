#include "AdbModel.h"

AdbModel::AdbModel(QObject* parent)
    : QObject(parent)
{
}

void AdbModel::init() { }

void AdbModel::uninit() { }
