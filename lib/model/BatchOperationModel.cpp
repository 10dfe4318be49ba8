/*
 * Sets the parent. onPushAppStatus drops each pushed AppStatus, so nothing here emits
 * sigAppStatusChanged.
 */
#include "BatchOperationModel.h"

BatchOperationModel::BatchOperationModel(QObject* parent)
    : QObject(parent)
{
}

void BatchOperationModel::init() { }

void BatchOperationModel::uninit() { }

void BatchOperationModel::onPushAppStatus(PushDataType::AppStatus st) { }
