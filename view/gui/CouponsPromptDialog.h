#pragma once
#include <QDialog>

// The daily coupon reminder that the main window lays over itself. It decides
// by itself whether there is anything to remind of and says so through
// sigNeedShow. Until the purchase work gives it content, it reports false
// once, from the event loop, after construction.
class CouponsPromptDialog : public QDialog {
    Q_OBJECT
public:
    explicit CouponsPromptDialog(QWidget* parent);
    ~CouponsPromptDialog() override;

Q_SIGNALS:
    void sigNeedShow(bool show);
};
