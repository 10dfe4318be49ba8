/*
 * Builds the FAQ and feedback window and ties it to FeedbackViewModel, whose Delegate it
 * implements. A stack holds three pages: an empty page when there are no questions, the question
 * list beside a web view that shows the chosen answer, and the feedback form. The view model picks
 * between the first two through setFAQs, and both feedback buttons switch to the form. FAQList
 * reports answers to the web view and clicked ids to the view model. The form caps and counts its
 * description and enables Submit only while there is text and no post is in flight, a state the
 * view model sets through setPostInFlight.
 */
#include "FeedbackWindow.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWebEngineProfile>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "FeedbackEdits.h"
#include "FeedbackItems.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

namespace Feedback {

FeedbackWindow::FeedbackWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
    // The view model is made first and init runs only after buildUi, because init can call back
    // delegate methods such as setFAQs, which use m_stack and m_faqList.
    m_viewModel = std::make_shared<FeedbackViewModel>(this);
    buildUi();
    m_viewModel->init(initParams());
}

FeedbackWindow::~FeedbackWindow() = default;

void FeedbackWindow::buildUi()
{
    loadStyleSheet(QStringLiteral(":/style/feedbackwindow.qss"));
    setFixedWidth(770);
    auto* layout = newVBoxLayout();
    setLayout(layout);

    layout->addWidget(buildTitle());
    m_stack = new QStackedWidget(this);
    // Pages go in at indices 0, 1 and 2 in enum order, so each Page value is its widget's index in
    // the stack.
    m_stack->insertWidget(EmptyPage, buildEmptyPage());
    m_stack->insertWidget(FAQPage, buildFAQPage());
    m_stack->insertWidget(FormPage, buildFormPage());
    // The empty page shows until the view model delivers a non-empty list.
    m_stack->setCurrentIndex(EmptyPage);
    layout->addWidget(m_stack);
}

QWidget* FeedbackWindow::buildTitle()
{
    return newDialogTitleBar(this, tr("FAQ And Feedback"), { QStringLiteral("title"), QString(), Qt::AlignCenter });
}

QPushButton* FeedbackWindow::newFeedbackButton(const QString& text)
{
    // Made without a parent; the layout it is added to gives it one. Both the Feedback and the
    // Submit buttons come from here and share the object name "feedback", so the style sheet
    // styles them alike.
    auto* button = new UxDefaultButton();
    button->setObjectName(QStringLiteral("feedback"));
    button->setText(text);
    button->setFixedSize(86, 30);
    return button;
}

QWidget* FeedbackWindow::buildEmptyPage()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(new QLabel(tr("No Content"), page), 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(tr("You can click this button to feedback"), page), 0, Qt::AlignCenter);
    QPushButton* feedback = newFeedbackButton(tr("Feedback"));
    layout->addWidget(feedback, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(feedback, &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(FormPage); });
    return page;
}

QWidget* FeedbackWindow::buildFAQPage()
{
    auto* page = new QWidget();
    auto* layout = newHBoxLayout();
    page->setLayout(layout);

    auto* left = new QFrame(page);
    left->setObjectName(QStringLiteral("faqlist"));
    left->setFixedWidth(226);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(8, 12, 8, 12);
    leftLayout->setSpacing(8);
    m_faqList = new FAQList(left);
    m_faqList->setFixedHeight(366);
    leftLayout->addWidget(m_faqList, 0, Qt::AlignCenter);
    auto* tag = new QLabel(tr("Problems still not resolved? Click this button"), left);
    tag->setObjectName(QStringLiteral("tag"));
    tag->setFixedWidth(186);
    tag->setWordWrap(true);
    leftLayout->addWidget(tag, 0, Qt::AlignCenter);
    QPushButton* feedback = newFeedbackButton(tr("Feedback"));
    leftLayout->addWidget(feedback, 0, Qt::AlignCenter);
    connect(feedback, &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(FormPage); });
    layout->addWidget(left);

    m_answerArea = new QScrollArea(page);
    m_answerArea->setContentsMargins(0, 0, 0, 0);
    m_answerArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars stay hidden; the area scrolls only through onViewScroll, which is fed by
    // the web view's wheel signal.
    m_answerArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_answerArea->setWidgetResizable(true);
    m_answerView = new BaseWebEngineView();
    m_answerView->setContentsMargins(16, 16, 24, 0);
    m_answerView->setFixedWidth(560);
    m_answerView->setContextMenuPolicy(Qt::NoContextMenu);
    m_answerView->setMouseTracking(true);
    // Links and new windows of an answer go to the system browser.
    m_answerView->setPage(new BaseWebEnginePage(QWebEngineProfile::defaultProfile(), m_answerView));
    m_answerArea->setWidget(m_answerView);
    layout->addWidget(m_answerArea);

    connect(m_answerView, &BaseWebEngineView::onWheel, this, &FeedbackWindow::onViewScroll);
    // An answer's HTML goes straight to the web view, while a clicked title's id goes to the view
    // model.
    connect(m_faqList, &FAQList::sigUpdateContent, this, &FeedbackWindow::updateContent);
    connect(m_faqList, &FAQList::sigFAQClicked, this,
            [this](const std::string& id) { m_viewModel->onFAQClicked(id); });
    return page;
}

QWidget* FeedbackWindow::buildFormPage()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    layout->addWidget(new QLabel(tr("Feedback Questions"), page), 0, Qt::AlignLeft);

    m_descriptionBox = new TextEditWidget(page);
    m_descriptionBox->setFixedHeight(96);
    auto* boxLayout = new QVBoxLayout(m_descriptionBox);
    boxLayout->setContentsMargins(16, 16, 16, 0);
    boxLayout->setSpacing(0);
    m_description = new BaseTextEdit(m_descriptionBox);
    m_description->setPlaceholderText(tr("Please describe your question here"));
    m_description->setFixedHeight(64);
    m_description->setContextMenuPolicy(Qt::NoContextMenu);
    m_description->setAcceptRichText(false);
    boxLayout->addWidget(m_description, 0, Qt::AlignVCenter);
    boxLayout->addStretch();
    // Starts at 0 out of kMaxDescription, that is "0/500"; onQuestionContentsChanged keeps it
    // current.
    m_counter = new QLabel(QStringLiteral("0/%1").arg(kMaxDescription), m_descriptionBox);
    m_counter->setObjectName(QStringLiteral("tag"));
    boxLayout->addWidget(m_counter, 0, Qt::AlignRight);
    boxLayout->addStretch();
    layout->addWidget(m_descriptionBox);
    // Mirrors the edit's focus onto the box around it, which also holds the counter.
    connect(m_description, &BaseTextEdit::FocusIn, this, [this] { m_descriptionBox->setFocused(true); });
    connect(m_description, &BaseTextEdit::FocusOut, this, [this] { m_descriptionBox->setFocused(false); });
    connect(m_description, &QTextEdit::textChanged, this, &FeedbackWindow::onQuestionContentsChanged);

    layout->addWidget(new QLabel(tr("Contact"), page), 0, Qt::AlignLeft);
    m_contact = new BaseLineEdit(page);
    m_contact->setPlaceholderText(tr("Please input your phone number/e-mail/wechat/QQ"));
    m_contact->setFixedHeight(46);
    // The line edit itself refuses input past kMaxContact (85) characters; the description has no
    // such limit and is cut in onQuestionContentsChanged instead.
    m_contact->setMaxLength(kMaxContact);
    layout->addWidget(m_contact);

    layout->addStretch();
    m_submit = newFeedbackButton(tr("Submit"));
    // Disabled until the description has text; updateSubmitEnabled decides from then on.
    m_submit->setEnabled(false);
    layout->addWidget(m_submit, 0, Qt::AlignRight);
    connect(m_submit, &QPushButton::clicked, this, &FeedbackWindow::postFeedback);
    return page;
}

void FeedbackWindow::setFAQs(std::vector<FAQItem> items)
{
    // An empty list shows the empty page and leaves the FAQ list's rows as they were.
    if (items.empty()) {
        m_stack->setCurrentIndex(EmptyPage);
        return;
    }
    m_stack->setCurrentIndex(FAQPage);
    // FAQList reports the first answer at once, and it reaches updateContent through the
    // connection made in buildFAQPage.
    m_faqList->setFAQs(std::move(items));
}

void FeedbackWindow::closeWindow()
{
    close();
}

void FeedbackWindow::setPostInFlight(bool inFlight)
{
    // The view model sets this around a post, and Submit follows it at once.
    m_postInFlight = inFlight;
    updateSubmitEnabled();
}

void FeedbackWindow::onViewScroll(int delta)
{
    QScrollBar* bar = m_answerArea->verticalScrollBar();
    // The wheel delta is halved and subtracted. A delta of 120 moves the bar 60 steps toward 0,
    // which scrolls up. QScrollBar clamps the value to its range.
    bar->setValue(bar->value() - delta / 2);
}

void FeedbackWindow::updateContent(std::string content)
{
    m_answerView->setHtmlBody(content);
}

void FeedbackWindow::onQuestionContentsChanged()
{
    QString text = m_description->toPlainText();
    // Lengths are in UTF-16 code units, so a character outside the basic plane counts as 2.
    if (text.size() > kMaxDescription) {
        // Never split a surrogate pair: half a character is not text.
        int keep = kMaxDescription;
        // Example: with 501 units where the unit at index 499 is a high surrogate, 499 are kept
        // and the pair is dropped whole; otherwise 500 are kept.
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        {
            // The blocker stops setPlainText from emitting textChanged and re-entering this slot.
            const QSignalBlocker blocker(m_description);
            m_description->setPlainText(text);
        }
        // setPlainText puts the cursor at the start; this moves it back to the end so typing
        // continues there.
        m_description->moveCursor(QTextCursor::End);
    }
    updateSubmitEnabled();
    // Shows the length after any cut, for example "499/500" in the surrogate case above.
    m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kMaxDescription));
}

void FeedbackWindow::updateSubmitEnabled()
{
    // Any text counts, blanks too; one post at a time.
    m_submit->setEnabled(!m_postInFlight && !m_description->toPlainText().isEmpty());
}

void FeedbackWindow::postFeedback()
{
    // Same test as updateSubmitEnabled, so a click that races a state change does nothing.
    if (m_postInFlight || m_description->toPlainText().isEmpty())
        return;
    // Both fields are trimmed here and handed to the view model as UTF-8 strings; the view model
    // does the posting.
    const QString description = m_description->toPlainText().trimmed();
    const QString contact = m_contact->text().trimmed();
    m_viewModel->postFeedback(description.toStdString(), contact.toStdString());
}

} // namespace Feedback
