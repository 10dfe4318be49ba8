#pragma once
#include <QFrame>

class QLabel;

// A short note with a neutral or success icon that closes itself a fixed time
// after it was created (with delete-on-close set, that destroys it). Shown
// through UINotificationModel::showToast. The text is shown as plain text.
// Callers pass "not a success" for information and failures alike, so that
// look is a neutral note mark, never an alarm.
class ToastWindow : public QFrame {
    Q_OBJECT
public:
    explicit ToastWindow(QWidget* parent);

    void setText(const QString& text);
    // true: only the green icon; false: only the neutral note icon.
    void setSuccess(bool success);

    // How long toasts created from now on stay, in ms (2000 unless changed).
    static void setCloseInterval(int ms);
    static int closeInterval();
    static constexpr int kDefaultCloseInterval = 2000;

    bool isSuccess() const;

private:
    QLabel* m_noteIcon = nullptr;
    QLabel* m_successIcon = nullptr;
    QLabel* m_text = nullptr;
};
