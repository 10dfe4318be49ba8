#pragma once
#include <QFrame>

class QLabel;
class LoadingWidget;

// The modal "loading" box that a window lays over itself
// (ZorBaseWindow::showLoadingWindow): a spinner and a text.
class LoadingWindow : public QFrame {
    Q_OBJECT
public:
    explicit LoadingWindow(QWidget* parent);

    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_label = nullptr;
    LoadingWidget* m_spinner = nullptr;
};
