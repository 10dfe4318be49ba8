#include "MarqueeModel.h"

MarqueeModel::MarqueeModel(QObject* parent)
    : QObject(parent)
{
}

void MarqueeModel::init() { }

void MarqueeModel::uninit() { }
