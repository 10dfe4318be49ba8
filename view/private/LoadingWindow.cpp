/*
 * Builds a frameless, window-modal tool frame of fixed size with a wrapping plain-text label above
 * a spinner. It follows its parent's program-driven hides and shows through an event filter
 * installed on that parent. m_hiddenWithParent records that the last hide came from the parent, so
 * only a box that was visible at that moment comes back.
 */
#include "LoadingWindow.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "LoadingWidget.h"
#include "ViewHelpers.h"

LoadingWindow::LoadingWindow(QWidget* parent)
    : QFrame(parent)
{
    loadWidgetStyleSheet(this, ":/style/loadingwindow.qss");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(300, 200);

    auto* layout = newVBoxLayout();
    layout->setContentsMargins(20, 20, 20, 20);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_spinner = new LoadingWidget(80, this);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    setLayout(layout);
    // Without a parent nothing is filtered, and the box follows no window.
    if (parent)
        parent->installEventFilter(this);
}

bool LoadingWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the program's own hide and show (close, hide to the tray); what
    // the window system does to the window (minimising) is left to it.
    if (watched == parentWidget() && !event->spontaneous()) {
        // The isVisible check keeps a box that was already hidden from reappearing when the parent
        // is shown.
        if (event->type() == QEvent::Hide && isVisible()) {
            m_hiddenWithParent = true;
            hide();
        } else if (event->type() == QEvent::Show && m_hiddenWithParent) {
            m_hiddenWithParent = false;
            show();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LoadingWindow::setText(const QString& text)
{
    m_label->setText(text);
}

QString LoadingWindow::text() const
{
    return m_label->text();
}
