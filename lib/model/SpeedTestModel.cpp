/*
 * Defines the constructor; init and uninit have empty bodies.
 */
#include "SpeedTestModel.h"

SpeedTestModel::SpeedTestModel(QObject* parent)
    : QObject(parent)
{
}

void SpeedTestModel::init() { }

void SpeedTestModel::uninit() { }
