/*
 * Defines the constructor; init, uninit and the four slots have empty bodies, so no marquee signal
 * is emitted here.
 */
#include "MarqueeModel.h"

MarqueeModel::MarqueeModel(QObject* parent)
    : QObject(parent)
{
}

void MarqueeModel::init() { }

void MarqueeModel::uninit() { }

void MarqueeModel::onUserInfoUpdated() { }

void MarqueeModel::onMarqueeTimeout() { }

void MarqueeModel::onPushNews(PushDataType::News param) { }

void MarqueeModel::onPushNewsRemoved(PushDataType::NewsRemoved param) { }
