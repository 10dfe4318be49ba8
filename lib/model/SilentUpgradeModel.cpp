/*
 * Defines the constructor; init, uninit and the upgrade-check slot do nothing.
 */
#include "SilentUpgradeModel.h"

SilentUpgradeModel::SilentUpgradeModel(QObject* parent)
    : QObject(parent)
{
}

void SilentUpgradeModel::init() { }

void SilentUpgradeModel::uninit() { }

void SilentUpgradeModel::onCheckSilentUpgrade() { }
