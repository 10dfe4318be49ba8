#include "NameInputDialog.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

NameInputWindow::NameInputWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
}

NameInputWindow::~NameInputWindow() = default;

void NameInputWindow::setupNameInput(const Look& look)
{
    loadStyleSheet(look.sheet);
    m_loadingText = look.loadingText;
    setFixedSize(462, 308);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(buildTitleBar(look.title));
    layout->addWidget(buildContent(look.prompt, look.okText, look.maxLength));
    onEditTextChanged();
    // Taken when the window first becomes active.
    m_edit->setFocus();
}

QWidget* NameInputWindow::buildTitleBar(const QString& title)
{
    QPushButton* close = nullptr;
    QWidget* bar = newDialogTitleBar(this, title, {}, &m_title, &close);
    // A mouse target like a window frame's own close button: with the
    // keyboard, only the field and OK take the focus, and Return never
    // closes the dialog.
    close->setFocusPolicy(Qt::NoFocus);
    return bar;
}

QWidget* NameInputWindow::buildContent(const QString& prompt, const QString& okText, int maxLength)
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(95, 44, 95, 12);
    layout->setSpacing(0);

    auto* label = new QLabel(prompt, content);
    label->setObjectName(QStringLiteral("lbl"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addSpacing(14);
    layout->addWidget(buildEditFrame(content, maxLength));
    layout->addStretch();

    m_ok = new UxDefaultButton(content);
    m_ok->setObjectName(QStringLiteral("btn"));
    m_ok->setText(okText);
    m_ok->setFixedHeight(24);
    connect(m_ok, &QPushButton::clicked, this, &NameInputWindow::onBtnClicked);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    return content;
}

QWidget* NameInputWindow::buildEditFrame(QWidget* parent, int maxLength)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("editfr"));
    frame->setFixedHeight(44);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setContentsMargins(10, 0, 10, 0);
    frame->setLayout(layout);

    m_edit = new QLineEdit(frame);
    m_edit->setObjectName(QStringLiteral("lineedit"));
    m_edit->setMaxLength(maxLength);
    connect(m_edit, &QLineEdit::textChanged, this, &NameInputWindow::onEditTextChanged);
    layout->addWidget(m_edit);

    m_counter = new QLabel(frame);
    m_counter->setObjectName(QStringLiteral("wordcntlbl"));
    layout->addWidget(m_counter);
    return frame;
}

void NameInputWindow::onEditTextChanged()
{
    // Length in UTF-16 code units, as the edit's maximum counts.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_edit->text().length()).arg(m_edit->maxLength()));
}

void NameInputWindow::keyPressEvent(QKeyEvent* event)
{
    // Return in the field reaches here too (the line edit passes it on). A
    // disabled OK (a request on its way) ignores it; a held key confirms once.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier)) {
        ZorBaseWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        m_ok->click();
}

void NameInputWindow::closeWindow()
{
    closeDialogWindow(this);
}

void NameInputWindow::showLoading(bool show)
{
    m_ok->setEnabled(!show);
    showDialogLoading(this, show, m_loadingText);
}

void closeDialogWindow(QWidget* window)
{
    if (window->isVisible()) {
        window->close();
        return;
    }
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

void showDialogLoading(ZorBaseWindow* window, bool show, const QString& text)
{
    if (show)
        window->showLoadingWindow(text);
    else
        window->hideLoadingWindow();
}
