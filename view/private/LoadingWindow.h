#pragma once
#include <QFrame>

class QLabel;
class LoadingWidget;

// The modal "loading" box that a window lays over itself
// (ZorBaseWindow::showLoadingWindow): a spinner and a text. Being a window of
// its own, it would stay on screen when its window is closed or hidden; it
// leaves with it instead, and comes back when that window is shown again.
class LoadingWindow : public QFrame {
    Q_OBJECT
public:
    explicit LoadingWindow(QWidget* parent);

    void setText(const QString& text);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label = nullptr;
    LoadingWidget* m_spinner = nullptr;
    bool m_hiddenWithParent = false;
};
