/*
 * Defines the constructor; init, uninit and the tick slot do nothing.
 */
#include "SystemStateModel.h"

SystemStateModel::SystemStateModel(QObject* parent)
    : QObject(parent)
{
}

void SystemStateModel::init() { }

void SystemStateModel::uninit() { }

void SystemStateModel::onTick() { }
