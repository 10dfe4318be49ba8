#include "ZorEventBus.h"

ZorEventBus::ZorEventBus(QObject* parent)
    : QObject(parent)
{
}

void registerMetaTypes() { }
