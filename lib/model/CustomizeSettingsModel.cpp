/*
 * Constructs with a QObject parent. init and uninit have empty bodies.
 */
#include "CustomizeSettingsModel.h"

CustomizeSettingsModel::CustomizeSettingsModel(QObject* parent)
    : QObject(parent)
{
}

void CustomizeSettingsModel::init() { }

void CustomizeSettingsModel::uninit() { }
