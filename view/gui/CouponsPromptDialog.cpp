#include "CouponsPromptDialog.h"

#include <QMetaObject>

CouponsPromptDialog::CouponsPromptDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Queued, so that the receiver has connected before the answer comes.
    QMetaObject::invokeMethod(
        this, [this]() { Q_EMIT sigNeedShow(false); }, Qt::QueuedConnection);
}

CouponsPromptDialog::~CouponsPromptDialog() = default;
