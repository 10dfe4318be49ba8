#include "BridgeObject.h"

BridgeObject::BridgeObject(QObject* parent)
    : QObject(parent)
{
}

void BridgeObject::bind(QWebEnginePage* page, const QUrl& loaded)
{
    m_guard.bind(page, loaded);
}

void BridgeObject::uploadClientLog()
{
    // The guard logs a refusal with the calling host.
    if (m_guard.allows())
        emit sigUploadClientLog();
}
