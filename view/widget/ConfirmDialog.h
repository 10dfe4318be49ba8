#pragma once
#include <QDialog>

#include "UINotificationModel.h"

class QCheckBox;
class QLabel;

// A frameless confirm dialog: title, message, OK, optionally Cancel and a
// "Do not remind" box. OK accepts, Cancel rejects. Shown through
// UINotificationModel::showConfirmDialog. The texts are shown as plain text.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(ConfirmDialogParam param, QWidget* parent);

signals:
    // Each click on the "Do not remind" box, with its new state.
    void sigNoMoreRemind(bool checked);

private:
    QLabel* m_content = nullptr;
    QCheckBox* m_noMoreRemind = nullptr;
};
