#include "ToastWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "ViewHelpers.h"

namespace {
int g_closeInterval = ToastWindow::kDefaultCloseInterval;
}

void ToastWindow::setCloseInterval(int ms)
{
    g_closeInterval = ms;
}

int ToastWindow::closeInterval()
{
    return g_closeInterval;
}

ToastWindow::ToastWindow(QWidget* parent)
    : QFrame(parent)
{
    loadWidgetStyleSheet(this, ":/style/toastwindow.qss");
    // A note to read, not to touch: clicks go through to what it covers (a
    // button under it still works) and it never takes the keyboard. The
    // window manager does not frame it: a frame would catch the clicks that
    // the note itself lets through.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                   | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumHeight(49);
    setFixedWidth(300);

    auto* layout = newHBoxLayout();
    layout->setContentsMargins(14, 12, 14, 12);
    m_noteIcon = new QLabel(QStringLiteral("i"), this);
    m_noteIcon->setObjectName("icon");
    m_noteIcon->setAlignment(Qt::AlignCenter);
    m_noteIcon->setFixedSize(25, 25);
    m_successIcon = new QLabel(this);
    m_successIcon->setObjectName("icongreen");
    m_successIcon->setFixedSize(25, 25);
    m_successIcon->hide();
    m_text = new QLabel(this);
    m_text->setObjectName("lbl");
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFixedWidth(232);
    m_text->setWordWrap(true);
    layout->addWidget(m_noteIcon);
    layout->addWidget(m_successIcon);
    layout->addSpacing(14);
    layout->addWidget(m_text);
    setLayout(layout);

    // Counts from construction, not from show().
    QTimer::singleShot(g_closeInterval, this, &QWidget::close);
}

void ToastWindow::setText(const QString& text)
{
    m_text->setText(text);
    adjustSize();
}

void ToastWindow::setSuccess(bool success)
{
    m_successIcon->setVisible(success);
    m_noteIcon->setVisible(!success);
}

bool ToastWindow::isSuccess() const
{
    return !m_successIcon->isHidden();
}
