/*
 * Defines the constructor; init, uninit and the order-paid slot do nothing.
 */
#include "PurchaseModel.h"

PurchaseModel::PurchaseModel(QObject* parent)
    : QObject(parent)
{
}

void PurchaseModel::init() { }

void PurchaseModel::uninit() { }

void PurchaseModel::onPushOrderPaid(PushDataType::OrderPaid params) { }
