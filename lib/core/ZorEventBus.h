#pragma once
#include <QObject>

// Carries events between views that share no model. Its payloads arrive with
// the event work; the bus object already exists so its owner's order holds.
class ZorEventBus : public QObject {
    Q_OBJECT
public:
    explicit ZorEventBus(QObject* parent = nullptr);
};

// Registers the types that cross threads in queued signals.
void registerMetaTypes();
