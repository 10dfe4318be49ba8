/*
 * Builds the cloud phone clipboard window: a history pane of clipboard entries with lock buttons,
 * and a sequence pane where typed lines are committed and then pasted. Both panes only emit
 * signals. setupUi wires each signal to a CloudPhoneClipBoardViewModel call, and the view model
 * pushes state back through the window's setters. Paste and clear buttons first show a
 * confirmation dialog from the notification model, unless the pane's skip flag for that button is
 * set. The dialog's reminder box updates that flag and tells the view model. Ctrl+C in the window
 * or in the sequence pane's fields adds the system clipboard's text to the history.
 */
#include "CloudPhoneClipBoardView.h"

#include <functional>
#include <utility>

#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ConfirmDialog.h"
#include "ElidedText.h"
#include "TooltipControls.h"
#include "UINotificationModel.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"

namespace {

constexpr int kWindowWidth = 810;
constexpr int kWindowHeight = 531;
constexpr int kTitleHeight = 30;
// Width of each of the two panes, which sit side by side.
constexpr int kPaneWidth = 400;
constexpr int kBottomBarHeight = 46;
constexpr int kButtonWidth = 80;
constexpr int kButtonMinHeight = 30;
// Height shared by a history row, a committed sequence line and the pane header labels. It is also
// how much the input box shrinks per committed line.
constexpr int kRowHeight = 40;
constexpr int kLineWidth = 382;
// Height of the input box while no lines are committed.
constexpr int kInputFullHeight = 413;
constexpr int kLinesShrinkingInput = 9; // the input box keeps 53 px from here on

bool isCopy(const QKeyEvent* event)
{
    // Only the Control bit is tested, so Ctrl+Shift+C also counts as a copy.
    return (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_C;
}

// A history or line text on one line: line breaks, tabs and other control
// characters become blanks, so the row shows exactly one line of text.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

// Texts from the clipboard are the user's, never markup: the bubble shows
// them whole and escaped, line breaks kept.
QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

// Shows a confirmation (Cancel shown, OK highlighted). accepted runs on OK;
// noRemind gets every click on the reminder box. Neither runs once owner is gone.
void confirmThen(QObject* owner, const QString& title, const QString& content, const QString& okText,
                 bool offerNoRemind, std::function<void()> accepted, std::function<void(bool)> noRemind = {})
{
    // With no notification model, or no dialog returned, nothing is shown and neither callback
    // ever runs.
    auto notifications = getModel<UINotificationModel>();
    ConfirmDialog* dialog = notifications
        ? notifications->showConfirmDialog(content.toStdString(), true, title.toStdString(), okText.toStdString(),
                                           std::string(), offerNoRemind, true)
        : nullptr;
    if (!dialog)
        return;
    // Using owner as the connection context drops both connections when owner is destroyed.
    QObject::connect(dialog, &QDialog::accepted, owner, std::move(accepted));
    if (noRemind)
        QObject::connect(dialog, &ConfirmDialog::sigNoMoreRemind, owner, std::move(noRemind));
}

// A paste button's confirmation, skipped while *skip is set. The reminder box
// sets *skip to its state (a member of owner) and, when ticked, runs noRemind.
void confirmPaste(QObject* owner, bool* skip, const QString& title, const QString& content, const QString& okText,
                  std::function<void()> paste, std::function<void()> noRemind)
{
    // A skipped confirmation pastes at once, synchronously, inside the button's click.
    if (*skip) {
        paste();
        return;
    }
    // *skip follows the box on every click, even if the dialog is then cancelled. noRemind runs
    // only when the box is ticked, never when it is unticked.
    confirmThen(owner, title, content, okText, true, std::move(paste),
                [skip, noRemind = std::move(noRemind)](bool checked) {
                    *skip = checked;
                    if (checked)
                        noRemind();
                });
}

UxDefaultButton* newPaneButton(QWidget* parent, const QString& name, const QString& text)
{
    // A fixed 80-px-wide bar button with a minimum height of 30. name is the object name the style
    // sheet selects on.
    auto* button = new UxDefaultButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setMinimumHeight(kButtonMinHeight);
    button->setFixedWidth(kButtonWidth);
    return button;
}

// A pane's bottom bar: the "clear" button with its text, then a stretch; the
// caller adds its paste buttons to *layout.
QFrame* newBottomBar(QWidget* parent, const QString& clearText, QHBoxLayout** layout, UnderlineButton** clear)
{
    // A fixed 46-px bar. The clear button comes first, so the buttons the caller adds after the
    // stretch sit at the right edge.
    auto* bar = new QFrame(parent);
    bar->setFixedHeight(kBottomBarHeight);
    *layout = newHBoxLayout();
    (*layout)->setContentsMargins(5, 0, 5, 0);
    bar->setLayout(*layout);
    *clear = new UnderlineButton(bar);
    (*clear)->setObjectName("clear");
    (*clear)->setText(clearText);
    (*layout)->addWidget(*clear);
    (*layout)->addStretch();
    return bar;
}

}

// ---- small widgets ----

ClickableLineEdit::ClickableLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void ClickableLineEdit::mousePressEvent(QMouseEvent* event)
{
    // Only the left button emits clicked, and it does so before QLineEdit's own handling. The
    // press is still passed on, so cursor placement and selection keep working in the read-only
    // field.
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        event->accept();
    }
    QLineEdit::mousePressEvent(event);
}

CustomLineEdit::CustomLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void CustomLineEdit::setFullText(const QString& text)
{
    // m_fullText keeps the whole text, which pasteLines reads back. What the field shows is a
    // one-line elided copy, and the tooltip shows the escaped whole.
    m_fullText = text;
    setToolTip(plainToolTip(text));
    // Elided once the field has its final width.
    QTimer::singleShot(0, this, [this] { setText(elideTextToLines(this, 1, oneLine(m_fullText))); });
}

void CustomLineEdit::keyPressEvent(QKeyEvent* event)
{
    // The base handler runs first, so Ctrl+C has already copied the selection when sigCopyPressed
    // makes the window read the clipboard.
    QLineEdit::keyPressEvent(event);
    if (isCopy(event))
        emit sigCopyPressed();
}

CustomTextEdit::CustomTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void CustomTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift+Enter or Ctrl+Enter inserts a line break, while plain Enter commits the input
        // through sigEnterPressed.
        if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
            insertPlainText(QStringLiteral("\n"));
        else
            emit sigEnterPressed();
        // The event is accepted and the method returns, so the base class never adds a line break
        // of its own on top.
        event->accept();
        return;
    }
    // Other keys, Ctrl+C included, go to the base class first, so a copy reaches the clipboard
    // before sigCopyPressed is emitted.
    QPlainTextEdit::keyPressEvent(event);
    if (isCopy(event))
        emit sigCopyPressed();
}

UnderlineButton::TransparentLabel::TransparentLabel(QWidget* parent)
    : QLabel(parent)
{
    // Lets clicks on the label fall through to the button underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

UnderlineButton::UnderlineButton(QWidget* parent)
    : UxDefaultButton(parent)
    , m_image(new QLabel(this))
    , m_text(new TransparentLabel(this))
{
    auto* layout = newHBoxLayout();
    m_image->setObjectName("image");
    m_image->setFixedSize(15, 15);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setObjectName("clipboard_clear_text");
    // Rich text, so the <u> markup in the caller's text underlines part of the label.
    m_text->setTextFormat(Qt::RichText);
    layout->addWidget(m_image);
    layout->addWidget(m_text);
    setLayout(layout);
    setMinimumHeight(kButtonMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UnderlineButton::setText(const QString& text)
{
    m_text->setText(text);
    // The width is the string's advance in the button's font plus 15 px, the width of the image
    // label. The string is measured as passed, markup included.
    setFixedWidth(fontMetrics().horizontalAdvance(text) + 15);
}

QString UnderlineButton::text() const
{
    return m_text->text();
}

// ---- title bar ----

ClipBoardTitleBar::ClipBoardTitleBar(QWidget* parent)
    : QFrame(parent)
    , m_title(new QLabel(this))
    , m_help(new TooltipButton(this))
{
    auto* layout = newHBoxLayout();
    layout->addSpacing(16);
    m_title->setObjectName("title");
    layout->addWidget(m_title);

    m_help->setObjectName("clipboard_help");
    m_help->setFixedSize(20, 20);
    m_help->setTooltip(
        tr("[Direct paste]\nPaste the input content into the selected cloud phone.\n[Sequence paste]\nPlease use the "
           "Enter key in the input box on the right to line break the content. When\n performing synchronous "
           "operations,\npaste the first line of content into the cloud phone ranked first;\n paste the second line "
           "of content into the cloud phone ranked second; \npaste the third line of content into the cloud phone "
           "ranked third;\n...\nSimilarly, the list goes on.\n"),
        TooltipPosition::BottomRight);
    m_help->setTooltipFixedSize(400, 250);
    m_help->setTooltipAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_help);
    layout->addStretch();

    auto* close = new UxDefaultButton(this);
    close->setObjectName("closebtn");
    close->setFixedSize(13, 13);
    // With no focus policy, clicking close does not take keyboard focus.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &ClipBoardTitleBar::sigClosed);
    layout->addWidget(close, 0, Qt::AlignCenter);
    layout->addSpacing(26);
    setLayout(layout);
}

void ClipBoardTitleBar::onLocalClipBoardNumChanged(int num, int max)
{
    // Example: num 3 and max 10 give "ClipBoard(3/10)".
    m_title->setText(tr("ClipBoard(%1/%2)").arg(num).arg(max));
}

// ---- history pane ----

HistoryPasteData::HistoryPasteData(QWidget* parent)
    : CheckableItem(parent)
    , m_field(new ClickableLineEdit(this))
    , m_lock(new UxDefaultButton(this))
{
    // The sheet highlights the selected row by "checked".
    setPolishOnChange(true);
    auto* layout = newHBoxLayout();
    m_field->setReadOnly(true);
    m_field->setFixedHeight(kRowHeight);
    m_lock->setObjectName("pastehistorylock");
    m_lock->setFixedHeight(kRowHeight);
    m_lock->setCheckable(true);
    QIcon lockIcon;
    lockIcon.addFile(QStringLiteral(":/img/clipboard/clipboard_lock_normal.png"), QSize(), QIcon::Normal, QIcon::Off);
    lockIcon.addFile(QStringLiteral(":/img/clipboard/clipboard_lock_selected.png"), QSize(), QIcon::Normal, QIcon::On);
    m_lock->setIcon(lockIcon);
    m_lock->setIconSize(QSize(20, 20));
    layout->addWidget(m_field);
    layout->addWidget(m_lock);
    setLayout(layout);
    // The row passes itself along, so a listener can tell which row was clicked.
    connect(m_field, &ClickableLineEdit::clicked, this, [this] { emit sigClicked(this); });
    // Wired to clicked rather than toggled, so only user clicks reach siglockBtnCheck and
    // applyData's setChecked does not echo back.
    connect(m_lock, &QPushButton::clicked, this, &HistoryPasteData::siglockBtnCheck);
}

void HistoryPasteData::setData(int index, const QString& text, bool locked)
{
    // Applied on the next event-loop turn with copies of the values, so eliding measures the field
    // at its laid-out width. With this as the timer's context, the call is dropped if the row is
    // deleted first.
    QTimer::singleShot(0, this, [this, index, text, locked] { applyData(index, text, locked); });
}

void HistoryPasteData::applyData(int index, const QString& text, bool locked)
{
    // Empty text clears the field so its placeholder shows, and it removes the tooltip.
    if (text.isEmpty()) {
        m_field->clear();
        m_field->setToolTip(QString());
    } else {
        // Example: index 0 and "abc" give "1:abc", shown elided to one line with the whole string
        // in the tooltip.
        const QString full = QStringLiteral("%1:%2").arg(index + 1).arg(text);
        m_field->setText(elideTextToLines(m_field, 1, oneLine(full)));
        // Moves back to the start so the number prefix stays visible.
        m_field->setCursorPosition(0);
        m_field->setToolTip(plainToolTip(full));
    }
    m_lock->setChecked(locked);
}

HistoryClipBoard::HistoryClipBoard(int maxRows, QWidget* parent)
    : QFrame(parent)
    , m_maxRows(maxRows)
{
    setFixedWidth(kPaneWidth);
    auto* layout = newVBoxLayout();
    auto* rows = newVBoxLayout();
    rows->setSpacing(5);
    rows->setContentsMargins(5, 0, 5, 0);
    // Rows are made once, m_maxRows of them. Each connection captures its own i, so lock and click
    // signals carry the row's position.
    for (int i = 0; i < m_maxRows; ++i) {
        auto* row = new HistoryPasteData(this);
        row->setObjectName("history_clipboard");
        row->field()->setPlaceholderText(tr("%1: No content available").arg(i + 1));
        connect(row, &HistoryPasteData::siglockBtnCheck, this, [this, i](bool checked) { emit sigPasteLock(i, checked); });
        connect(row, &CheckableItem::sigClicked, this, [this, i] { selectRow(i); });
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    layout->addLayout(rows);

    QHBoxLayout* barLayout = nullptr;
    UnderlineButton* clear = nullptr;
    QFrame* bar = newBottomBar(this, tr("clear all <u>record</u>"), &barLayout, &clear);
    connect(clear, &QPushButton::clicked, this, &HistoryClipBoard::onClearClicked);
    auto* paste = newPaneButton(bar, "direct_paste", tr("Direct paste"));
    connect(paste, &QPushButton::clicked, this, &HistoryClipBoard::onDirectPasteClicked);
    barLayout->addWidget(paste);
    layout->addWidget(bar);
    setLayout(layout);
}

void HistoryClipBoard::setHistory(const std::vector<ClipBoardHistoryItem>& items)
{
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        // Row i shows items[i]. Rows past the end of items are blanked and unlocked, and items
        // beyond the last row are not shown.
        if (i < static_cast<int>(items.size()))
            m_rows[i]->setData(i, items[i].text, items[i].locked);
        else
            m_rows[i]->setData(i, QString(), false);
    }
}

void HistoryClipBoard::selectRow(int i)
{
    // A repeat click on the selected row changes nothing.
    if (i == m_selected)
        return;
    // Only one row is checked at a time; a negative m_selected means no row was checked before.
    if (m_selected >= 0)
        m_rows[m_selected]->setChecked(false);
    m_rows[i]->setChecked(true);
    m_selected = i;
}

void HistoryClipBoard::onDirectPasteClicked()
{
    // The row selected when the user confirms.
    confirmPaste(this, &m_skipConfirmation, tr("Direct paste"),
                 tr("The system will automatically paste all input into the cloud phone"), tr("OK"),
                 [this] { emit sigPaste(m_selected); }, [this] { emit sigPasteNoRemind(); });
}

void HistoryClipBoard::onClearClicked()
{
    // Always asks, with no reminder box. On OK only the signal goes out, and setupUi has the view
    // model clear the unlocked entries.
    confirmThen(this, tr("Sure"), tr("Are you sure you want to clear the clipboard?"), QString(), false,
                [this] { emit sigClearPasteData(); });
}

// ---- sequence pane ----

SequenceClipBoard::SequenceClipBoard(QWidget* parent)
    : QFrame(parent)
    , m_input(new CustomTextEdit(this))
    , m_count(new QLabel(this))
    , m_lineCount(new QLabel(this))
    , m_scroll(new QScrollArea(this))
{
    setFixedWidth(kPaneWidth);
    auto* layout = newVBoxLayout();
    layout->setContentsMargins(5, 0, 5, 0);

    auto* header = newHBoxLayout();
    for (QLabel* label : { m_count, m_lineCount }) {
        label->setObjectName("seq_title_bar");
        label->setFixedHeight(kRowHeight);
    }
    header->addWidget(m_count);
    header->addStretch();
    header->addWidget(m_lineCount);
    layout->addLayout(header);
    // The phone count reads 0 until the window sets the real number.
    setCloudPhoneNum(0);

    m_scroll->setObjectName("paste_area");
    m_scroll->setContentsMargins(0, 0, 0, 0);
    // A fixed viewport holding the committed lines followed by the input box, scrolled vertically
    // only.
    m_scroll->setFixedSize(390, 415);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName("paste_area_viewport ");
    m_contentLayout = newVBoxLayout();
    // SetFixedSize keeps the content widget exactly as large as its children, so the scroll area
    // scrolls instead of squeezing the lines.
    m_contentLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_content->setLayout(m_contentLayout);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);

    m_input->setObjectName("seq_paste_text");
    m_input->setPlaceholderText(tr("Enter content into the field and press the Enter key to confirm."));
    // Plain Enter in the input box goes out as sigPasteDataChanged, which setupUi turns into
    // commitInputLines.
    connect(m_input, &CustomTextEdit::sigEnterPressed, this, &SequenceClipBoard::sigPasteDataChanged);
    connect(m_input, &CustomTextEdit::sigCopyPressed, this, &SequenceClipBoard::sigCopyPressed);

    QHBoxLayout* barLayout = nullptr;
    UnderlineButton* clear = nullptr;
    QFrame* bar = newBottomBar(this, tr("clear all <u>content</u>"), &barLayout, &clear);
    barLayout->setSpacing(2);
    connect(clear, &QPushButton::clicked, this, &SequenceClipBoard::onClearClicked);
    auto* sequence = newPaneButton(bar, "seq_paste", tr("Sequential paste"));
    connect(sequence, &QPushButton::clicked, this, &SequenceClipBoard::onSequencePasteClicked);
    barLayout->addWidget(sequence);
    auto* direct = newPaneButton(bar, "direct_paste", tr("Direct paste"));
    connect(direct, &QPushButton::clicked, this, &SequenceClipBoard::onDirectPasteClicked);
    barLayout->addWidget(direct);
    layout->addWidget(bar);
    setLayout(layout);
    // Builds the starting layout: no lines, and the input box at full height.
    relayout();
}

void SequenceClipBoard::setCloudPhoneNum(int num)
{
    m_count->setText(tr("num of cloud phone: %1").arg(num));
}

void SequenceClipBoard::setSkipConfirmations(bool sequence, bool direct)
{
    m_skipSequence = sequence;
    m_skipDirect = direct;
}

QStringList SequenceClipBoard::pasteLines() const
{
    QStringList lines;
    for (const CustomLineEdit* line : m_lines) {
        const QString full = line->fullText();
        // Each committed line loses its "n:" prefix by a cut at the first colon, so "2:a:b" gives
        // "a:b".
        const int colon = full.indexOf(QLatin1Char(':'));
        lines << full.mid(colon + 1);
    }
    // The input box's text is always appended last, so the list has at least one entry even when
    // the box is empty.
    lines << m_input->toPlainText();
    return lines;
}

void SequenceClipBoard::setPasteLines(const QStringList& lines, const QString& input)
{
    // Old line widgets are deleted before new ones are made. Numbering restarts at 1 for lines[0].
    deleteLines();
    for (int i = 0; i < lines.size(); ++i) {
        auto* line = new CustomLineEdit(m_content);
        line->setObjectName("seq_paste_line");
        line->setFixedSize(kLineWidth, kRowHeight);
        line->setReadOnly(true);
        line->setFullText(QStringLiteral("%1:%2").arg(i + 1).arg(lines[i]));
        connect(line, &CustomLineEdit::sigCopyPressed, this, &SequenceClipBoard::sigCopyPressed);
        m_lines.push_back(line);
    }
    // The input box gets input as given; relayout then places it below the new lines.
    m_input->setPlainText(input);
    relayout();
}

void SequenceClipBoard::resetPasteData()
{
    deleteLines();
    m_input->clear();
    relayout();
}

void SequenceClipBoard::deleteLines()
{
    // Deleting a widget also removes it from m_contentLayout. m_lines is cleared as well because
    // relayout and pasteLines walk it.
    for (CustomLineEdit* line : m_lines)
        delete line;
    m_lines.clear();
}

void SequenceClipBoard::relayout()
{
    const int n = static_cast<int>(m_lines.size());
    m_lineCount->setText(tr("current line num: %1").arg(n));
    // Empties the layout without deleting any widget, so the lines and the input box can be added
    // back in order.
    while (m_contentLayout->count() > 0)
        m_contentLayout->takeAt(0);
    for (CustomLineEdit* line : m_lines)
        m_contentLayout->addWidget(line);
    // Example: 3 lines give 413 - 120 = 293 px, while 12 lines count as 9 and give 53 px.
    m_input->setFixedSize(kLineWidth, kInputFullHeight - kRowHeight * qMin(n, kLinesShrinkingInput));
    m_contentLayout->addWidget(m_input);
    m_content->adjustSize();
    QPointer<QScrollArea> scroll = m_scroll;
    // Scrolls to the bottom on the next turn, once the new size has reached the scroll bar. The
    // QPointer skips the call if the scroll area is gone.
    QTimer::singleShot(0, this, [scroll] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
}

void SequenceClipBoard::onSequencePasteClicked()
{
    confirmPaste(
        this, &m_skipSequence, tr("Sequence paste"),
        tr("Based on the selected synchronization operation, the cloud phones' order on the client interface will "
           "determine the pasting sequence: the first line of content will be pasted into the cloud phone ranked "
           "first, the second line into the one ranked second, and so forth until all content is pasted."),
        tr("OK"), [this] { emit sigSequencePaste(); }, [this] { emit sigSeqNoRemind(); });
}

void SequenceClipBoard::onDirectPasteClicked()
{
    confirmPaste(this, &m_skipDirect, tr("Direct paste"),
                 tr("The system will automatically paste all input into the cloud phone"), tr("OK"),
                 [this] { emit sigDirectPaste(); }, [this] { emit sigDirectNoRemind(); });
}

void SequenceClipBoard::onClearClicked()
{
    // Clearing happens locally: the lines and the input box are emptied, and no signal reaches the
    // view model.
    confirmThen(this, tr("Sure"), tr("Are you sure you want to clear all entered content?"), QString(), false,
                [this] { resetPasteData(); });
}

// ---- the window ----

CloudPhoneClipBoardView::CloudPhoneClipBoardView(OpenParams params)
    : ZorBaseWindow(std::move(params), true)
    , m_viewModel(std::make_shared<CloudPhoneClipBoardViewModel>(this))
{
    // The style sheet is loaded before the widgets are built. setupUi runs before init, so the
    // panes exist when the view model starts pushing state.
    loadStyleSheet(QStringLiteral(":/style/cloudphoneclipboardview.qss"));
    setupUi();
    m_viewModel->init(initParams());
}

CloudPhoneClipBoardView::~CloudPhoneClipBoardView() = default;

void CloudPhoneClipBoardView::setupUi()
{
    setFixedSize(kWindowWidth, kWindowHeight);
    auto* layout = newVBoxLayout();
    m_titleBar = new ClipBoardTitleBar(this);
    m_titleBar->setObjectName("title_bar");
    m_titleBar->setFixedHeight(kTitleHeight);
    setTitleWidget(m_titleBar);
    layout->addWidget(m_titleBar);

    auto* panes = newHBoxLayout();
    // The history pane gets one row for each of the view model's kMaxHistory entries.
    m_history = new HistoryClipBoard(CloudPhoneClipBoardViewModel::kMaxHistory, this);
    m_sequence = new SequenceClipBoard(this);
    panes->addWidget(m_history);
    panes->addWidget(m_sequence);
    layout->addLayout(panes);
    setLayout(layout);

    // The lambdas call through a raw view-model pointer. m_viewModel belongs to this window, which
    // is also each connection's context, so the pointer outlives the connections.
    CloudPhoneClipBoardViewModel* vm = m_viewModel.get();
    connect(m_titleBar, &ClipBoardTitleBar::sigClosed, this, &QWidget::close);
    connect(m_history, &HistoryClipBoard::sigClearPasteData, this, [vm] { vm->clearUnlockedPasteData(); });
    connect(m_history, &HistoryClipBoard::sigPaste, this, [vm](int i) { vm->onPasteHistoryData(i); });
    connect(m_history, &HistoryClipBoard::sigPasteLock, this,
            [vm](int i, bool checked) { vm->onHistoryPasteDataLock(i, checked); });
    connect(m_history, &HistoryClipBoard::sigPasteNoRemind, this,
            [vm] { vm->setNoRemind(CloudPhoneClipBoardViewModel::HistoryPaste); });
    connect(m_sequence, &SequenceClipBoard::sigSeqNoRemind, this,
            [vm] { vm->setNoRemind(CloudPhoneClipBoardViewModel::SequencePaste); });
    connect(m_sequence, &SequenceClipBoard::sigDirectNoRemind, this,
            [vm] { vm->setNoRemind(CloudPhoneClipBoardViewModel::DirectPaste); });
    connect(m_sequence, &SequenceClipBoard::sigDirectPaste, this, [vm] { vm->directPasteInput(); });
    connect(m_sequence, &SequenceClipBoard::sigSequencePaste, this, [vm] { vm->sequencePasteInput(); });
    connect(m_sequence, &SequenceClipBoard::sigPasteDataChanged, this, [vm] { vm->commitInputLines(); });
    connect(m_sequence, &SequenceClipBoard::sigCopyPressed, this, &CloudPhoneClipBoardView::onCopyPressed);
}

void CloudPhoneClipBoardView::updateHistory(std::vector<ClipBoardHistoryItem> items)
{
    // The title shows items.size() over kMaxHistory, even when items holds more than the pane's
    // rows.
    m_titleBar->onLocalClipBoardNumChanged(static_cast<int>(items.size()), CloudPhoneClipBoardViewModel::kMaxHistory);
    m_history->setHistory(items);
}

void CloudPhoneClipBoardView::setPasteLines(QStringList lines, QString input)
{
    m_sequence->setPasteLines(lines, input);
}

void CloudPhoneClipBoardView::setCloudPhoneNum(int num)
{
    m_sequence->setCloudPhoneNum(num);
}

void CloudPhoneClipBoardView::closeWindow()
{
    close();
}

QStringList CloudPhoneClipBoardView::pasteLines()
{
    return m_sequence->pasteLines();
}

void CloudPhoneClipBoardView::setNoRemindFlags(bool history, bool sequence, bool direct)
{
    // The view model's "no more reminder" choices become the panes' skip flags, so confirmations
    // are skipped as it recorded.
    m_history->setSkipConfirmation(history);
    m_sequence->setSkipConfirmations(sequence, direct);
}

void CloudPhoneClipBoardView::onCopyPressed()
{
    // The system clipboard is read after the copy. Nothing is added when there is no clipboard or
    // it holds no text.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
    if (!text.isEmpty())
        m_viewModel->onAddHistoryPasteData(text);
}

void CloudPhoneClipBoardView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C that reaches the window is handled here and never passed on to ZorBaseWindow.
    if (isCopy(event)) {
        onCopyPressed();
        return;
    }
    ZorBaseWindow::keyPressEvent(event);
}
