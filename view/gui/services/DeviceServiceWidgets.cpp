/*
 * Implements the shared parts of the device windows. The picker builds its rows through the
 * subclass's createRow, tracks them in a CheckItemGroup for "Select All", and on each setDevices
 * either rebuilds the rows or refreshes them in place. The paged list emits sigGetRecords for the
 * page after the last one shown when scrolled to the bottom; the owner accepts the page with
 * takePage, adds rows and ends it with finishPage, and reset starts the list over. The countdown
 * steps on the window's timer, and the free builders assemble pages and return their widgets as
 * structs.
 */
#include "DeviceServiceWidgets.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ElidedText.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "utils.h"

QLabel* newPlainLabel(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Plain text, so a device name or server text with markup is shown as typed and not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLineEdit* newNumberEdit(QWidget* parent, const char* objectName, int width, const QString& pattern)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setFixedSize(width, 32);
    // The validator is parented to the edit, so it is deleted with the field.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}

// ---- device rows ----

DevicePickRow::DevicePickRow(const CommonDataType::Device& device)
    : m_device(device)
{
}

void DevicePickRow::setupUi(CheckableItem* item, bool selectable)
{
    m_item = item;
    // The flag is read by toggle and setChecked, and the check group counts such rows as disabled
    // when it decides the "Select All" state.
    item->setItemEnabled(selectable);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 16, 0);

    m_box = new QCheckBox(item);
    m_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_box->setEnabled(selectable);
    // The lambda's context is item, so the connection ends with the row. It stores the flag
    // through CheckableItem's own setChecked and then reports the click to the check group.
    QObject::connect(m_box, &QCheckBox::stateChanged, item, [item](int state) {
        item->setChecked(state == Qt::Checked);
        Q_EMIT item->sigClicked(item);
    });
    layout->addWidget(m_box, 0, Qt::AlignVCenter);

    m_name = new ElidedLineLabel(item);
    m_name->setTextFormat(Qt::PlainText);
    // Ignored lets the name shrink below its text width, so the elided label cuts it instead of
    // widening the row.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_name, 0, Qt::AlignVCenter);

    m_time = new QLabel(item);
    m_time->setTextFormat(Qt::PlainText);
    layout->addWidget(m_time, 0, Qt::AlignVCenter);
    // Fills the name and time labels, which were created empty.
    updateDevice(m_device);
}

void DevicePickRow::updateDevice(const CommonDataType::Device& device)
{
    m_device = device;
    m_name->setText(QString::fromStdString(device.name));
    m_time->setText(Util::durationText(device.expire_time));
}

void DevicePickRow::toggle()
{
    // A row that may not be picked ignores clicks and "Select All", so its box stays as built.
    if (m_item->isItemEnabled())
        m_box->setChecked(!m_box->isChecked());
}

void DevicePickRow::setChecked(bool on)
{
    if (m_item->isItemEnabled())
        m_box->setChecked(on);
}

AccreditDeviceItem::AccreditDeviceItem(const CommonDataType::Device& device)
    : DevicePickRow(device)
{
    // this is the CheckableItem base, so the row lays itself out. Whether it can be picked comes
    // from the device's can_accredit.
    setupUi(this, device.can_accredit);
}

// ---- DevicePickList ----

DevicePickList::DevicePickList(QWidget* parent, bool honourCanAccredit)
    : QFrame(parent)
    , m_honourCanAccredit(honourCanAccredit)
{
}

void DevicePickList::setupList(const QString& emptyText, const QString& selectAllText)
{
    // Each picker subclass calls this once. It builds three widgets, and only the empty label is
    // shown until the first device arrives.
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    m_empty = newPlainLabel(emptyText, this, "nodevices");
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty);

    m_selectAll = new QCheckBox(selectAllText, this);
    m_selectAll->setObjectName(QStringLiteral("selectall"));
    m_selectAll->setFixedHeight(45);
    m_selectAll->hide();
    connect(m_selectAll, &QCheckBox::clicked, this, &DevicePickList::checkAll);
    layout->addWidget(m_selectAll);

    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->hide();
    // A click anywhere on the list row flips the box, not only a click on the box itself.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (auto* row = dynamic_cast<DevicePickRow*>(m_list->itemWidget(item)))
            row->toggle();
    });
    layout->addWidget(m_list);
    // Each tick or untick through the group recomputes the "Select All" box.
    connect(&m_group, &CheckItemGroup::itemChecked, this, &DevicePickList::updateSelectAll);
}

bool DevicePickList::isChanged(const std::vector<CommonDataType::Device>& devices) const
{
    // Order is ignored: kept {a, b} against new {b, a} has the same size and every id is found, so
    // it is unchanged.
    if (devices.size() != m_devices.size())
        return true;
    return std::any_of(devices.begin(), devices.end(), [this](const CommonDataType::Device& device) {
        return std::none_of(m_devices.begin(), m_devices.end(),
                            [&device](const CommonDataType::Device& d) { return d.id == device.id; });
    });
}

bool DevicePickList::devicesChanged(const std::vector<CommonDataType::Device>& devices) const
{
    if (isChanged(devices))
        return true;
    if (!m_honourCanAccredit)
        return false;
    // The first kept device of each id decides, as the ids are matched.
    return std::any_of(devices.begin(), devices.end(), [this](const CommonDataType::Device& device) {
        const auto kept = std::find_if(m_devices.begin(), m_devices.end(),
                                       [&device](const CommonDataType::Device& d) { return d.id == device.id; });
        // kept is always found: this runs only when isChanged returned false, so every new id is
        // among the kept devices.
        return kept->can_accredit != device.can_accredit;
    });
}

void DevicePickList::setDevices(const std::vector<CommonDataType::Device>& devices)
{
    // A rebuild drops every tick, so sigSelectionChanged is emitted for listeners to recount.
    if (devicesChanged(devices)) {
        clear();
        for (const auto& device : devices)
            addDevice(device);
        updateSelectAll();
        Q_EMIT sigSelectionChanged();
        m_devices = devices;
        return;
    }
    // Without a rebuild, the ticks stay and each row takes the new record of its id. No selection
    // signal is sent.
    for (DevicePickRow* row : pickRows()) {
        for (const auto& device : devices) {
            if (device.id == row->device().id)
                row->updateDevice(device);
        }
    }
}

void DevicePickList::clear()
{
    m_selectAll->hide();
    m_list->hide();
    m_empty->show();
    // Always removes item 0 until none are left. The row widget is detached first and deleted
    // later; the taken list item is deleted at once.
    while (m_list->count() > 0) {
        QListWidgetItem* item = m_list->item(0);
        if (QWidget* row = m_list->itemWidget(item)) {
            m_list->removeItemWidget(item);
            row->deleteLater();
        }
        delete m_list->takeItem(0);
    }
    // The group forgets the rows, so the next "Select All" state is computed only from rows added
    // after this.
    m_group.clear();
}

void DevicePickList::addDevice(const CommonDataType::Device& device)
{
    // isVisibleTo checks visibility relative to the list, so the first device switches from the
    // empty label to the list even while the window is hidden.
    if (!m_selectAll->isVisibleTo(this)) {
        m_selectAll->show();
        m_list->show();
        m_empty->hide();
    }
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(0, 28));
    // The list item must be in the list before setItemWidget can attach the row to it.
    m_list->insertItem(m_list->count(), item);
    CheckableItem* row = createRow(device)->item();
    // Row ticks are forwarded as the list's own sigSelectionChanged.
    connect(row, &CheckableItem::sigChecked, this, &DevicePickList::sigSelectionChanged);
    m_group.addItem(row);
    m_list->setItemWidget(item, row);
}

void DevicePickList::updateSelectAll()
{
    const int all = m_group.allItems().size();
    // Rows that may not be picked count as done. For example, 3 rows, one disabled and two ticked,
    // gives 3 == 2 + 1, so the box is ticked. An empty list gives 0 == 0, which ticks the hidden
    // box.
    m_selectAll->setChecked(all == m_group.checkedItems().size() + m_group.disabledItems().size());
}

void DevicePickList::checkAll()
{
    {
        // Blocking the list's signals silences the forwarded sigSelectionChanged of each row.
        // Listeners then get one signal after the loop instead of one per row.
        const QSignalBlocker blocker(this);
        const bool on = m_selectAll->isChecked();
        // Rows that may not be picked ignore this, so "Select All" never ticks them.
        for (DevicePickRow* row : pickRows())
            row->setChecked(on);
    }
    Q_EMIT sigSelectionChanged();
}

QList<DevicePickRow*> DevicePickList::pickRows() const
{
    QList<DevicePickRow*> out;
    for (int i = 0; i < m_list->count(); ++i) {
        auto* row = dynamic_cast<DevicePickRow*>(m_list->itemWidget(m_list->item(i)));
        // Stops at the first list item without a picker row, so later items are left out.
        if (!row)
            break;
        out << row;
    }
    return out;
}

std::vector<std::string> DevicePickList::checkedIds() const
{
    std::vector<std::string> ids;
    for (DevicePickRow* row : pickRows()) {
        if (row->item()->isChecked())
            ids.push_back(row->device().id);
    }
    return ids;
}

// ---- PagedRecordList ----

PagedRecordList::PagedRecordList(QWidget* parent)
    : QFrame(parent)
{
}

void PagedRecordList::setupList(const QString& emptyText)
{
    // Kept so that reset can make a new empty label with the same text.
    m_emptyText = emptyText;
    QGridLayout* grid = newGridLayout();
    setLayout(grid);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("viewscroller"));
    m_scroll->setWidgetResizable(true);
    grid->addWidget(m_scroll);
    auto* content = new QWidget(m_scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_scroll->setWidget(content);
    m_empty = newPlainLabel(m_emptyText, content);
    m_empty->hide();
    m_column->addWidget(m_empty, 0, Qt::AlignCenter);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PagedRecordList::onScrolled);
}

void PagedRecordList::reset()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Taking the widget off its parent removes it from the screen at once. The deletion
            // itself waits for the event loop.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    m_loading = false;
    m_noMore = false;
    // With -1, takePage accepts page 0 again.
    m_lastPage = -1;
    // The old empty label was deleted with the other widgets, so a new one is made.
    m_empty = newPlainLabel(m_emptyText, m_scroll->widget());
    m_empty->hide();
    m_column->addWidget(m_empty, 0, Qt::AlignCenter);
}

void PagedRecordList::setNoRecordVisible(bool on)
{
    m_empty->setVisible(on);
}

QList<QWidget*> PagedRecordList::rowWidgets() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget* w = m_column->itemAt(i)->widget();
        if (w && w != m_empty)
            out << w;
    }
    return out;
}

void PagedRecordList::onScrolled(int value)
{
    // Only a scroll that reaches the bottom asks for more. With too few rows to scroll, no value
    // change comes, so the owner must call requestNextPage itself.
    if (value >= m_scroll->verticalScrollBar()->maximum())
        requestNextPage();
}

void PagedRecordList::requestNextPage()
{
    if (m_loading || m_noMore)
        return;
    // Loading is not set here; the owner sets it when it sends the request. For example, after
    // pages 0 and 1 were shown, this asks for page 2.
    Q_EMIT sigGetRecords(m_lastPage + 1);
}

void PagedRecordList::finishPage(int page, bool empty)
{
    if (empty) {
        m_noMore = true;
        // An empty later page only ends the list. For example, an empty page 3 leaves the rows of
        // pages 0 to 2 and the label hidden.
        if (page == 0)
            setNoRecordVisible(true);
    }
    m_loading = false;
}

bool PagedRecordList::takePage(int page)
{
    // With last page 1, a repeat of page 1 is dropped and page 2 is taken. Any later page, such as
    // 5, is also taken and becomes the last.
    if (page <= m_lastPage)
        return false;
    m_lastPage = page;
    return true;
}

void PagedRecordList::addRow(QWidget* row)
{
    m_column->addWidget(row);
}

void PagedRecordList::addStretch()
{
    m_column->addStretch();
}

// ---- CaptchaCountdown ----

CaptchaCountdown::CaptchaCountdown(UxDefaultButton* button, QTimer* timer, const QString& idleText,
                                   const QString& retryText)
    : QObject(button)
    , m_button(button)
    , m_timer(timer)
    , m_idleText(idleText)
    , m_retryText(retryText)
{
    // Shows the idle text on a button that starts enabled.
    updateText();
}

void CaptchaCountdown::start(int seconds)
{
    // The text is not changed here; the window calls updateText after this.
    m_button->setDisabled(true);
    m_seconds = seconds;
    m_timer->start(kStepMs);
}

void CaptchaCountdown::tick()
{
    --m_seconds;
    // For example, start(60) leaves 1 second after 59 steps, and the 60th step reaches 0, which
    // enables the button and stops the timer.
    if (m_seconds < 1) {
        m_button->setEnabled(true);
        m_timer->stop();
    }
}

void CaptchaCountdown::updateText()
{
    // The seconds left fill the "%1" of the retry text.
    m_button->setText(m_button->isEnabled() ? m_idleText : m_retryText.arg(m_seconds));
}

// ---- pages ----

namespace {

// A row centred by stretches on both sides.
QHBoxLayout* centredRow(std::initializer_list<QWidget*> widgets, int spacing)
{
    QHBoxLayout* row = newHBoxLayout();
    row->addStretch();
    bool first = true;
    for (QWidget* w : widgets) {
        // Spacing goes only between widgets, never beside the stretches.
        if (!first)
            row->addSpacing(spacing);
        row->addWidget(w);
        first = false;
    }
    row->addStretch();
    return row;
}

}

VerificationPage buildVerificationPage(QWidget* parent, const char* context, const char* explanation)
{
    // Both the fixed texts and explanation are looked up in the caller's translation context.
    auto text = [context](const char* source) { return QCoreApplication::translate(context, source); };
    VerificationPage v;
    v.page = new QWidget(parent);
    QVBoxLayout* layout = newVBoxLayout();
    v.page->setLayout(layout);
    layout->addSpacing(34);
    layout->addLayout(centredRow({ newPlainLabel(text("Security verification"), v.page, "") }, 0));
    layout->addSpacing(24);
    layout->addLayout(centredRow({ newPlainLabel(text(explanation), v.page, "") }, 0));
    layout->addSpacing(24);

    v.ownPhone = new QLineEdit(v.page);
    v.ownPhone->setObjectName(QStringLiteral("senderLdt"));
    v.ownPhone->setReadOnly(true);
    v.ownPhone->setFixedSize(240, 32);
    layout->addLayout(centredRow({ newPlainLabel(text("Phonenumber"), v.page, ""), v.ownPhone }, 12));
    layout->addSpacing(12);

    auto* captchaBox = new QWidget(v.page);
    captchaBox->setObjectName(QStringLiteral("captchaWig"));
    // Same fixed width as the phone field above it, so the two fields line up.
    captchaBox->setFixedSize(240, 32);
    QHBoxLayout* captchaRow = newHBoxLayout();
    captchaBox->setLayout(captchaRow);
    v.captcha = new QLineEdit(captchaBox);
    v.captcha->setFixedHeight(32);
    captchaRow->addWidget(v.captcha);
    captchaRow->addSpacing(12);
    v.captchaButton = new UxDefaultButton(captchaBox);
    v.captchaButton->setObjectName(QStringLiteral("captchaBtn"));
    v.captchaButton->setText(text("Get Captcha"));
    captchaRow->addWidget(v.captchaButton);
    layout->addLayout(centredRow({ newPlainLabel(text("Captcha"), v.page, ""), captchaBox }, 12));
    layout->addStretch();

    v.previousButton = new UxDefaultButton(v.page);
    v.previousButton->setObjectName(QStringLiteral("previousStepBtn"));
    v.previousButton->setText(text("Previous Step"));
    v.okButton = new UxDefaultButton(v.page);
    v.okButton->setObjectName(QStringLiteral("okBtn"));
    v.okButton->setText(text("OK"));
    layout->addLayout(centredRow({ v.previousButton, v.okButton }, 120));
    layout->addSpacing(16);
    return v;
}

void linkTabs(UxDefaultButton* first, UxDefaultButton* second, QStackedWidget* stack)
{
    // The first tab starts disabled, marking page 0 of the stack as shown.
    first->setDisabled(true);
    // The stack is the context, so the links end when the stack is destroyed.
    QObject::connect(first, &QPushButton::clicked, stack, [first, second, stack] {
        stack->setCurrentIndex(0);
        first->setDisabled(true);
        second->setEnabled(true);
    });
    QObject::connect(second, &QPushButton::clicked, stack, [first, second, stack] {
        stack->setCurrentIndex(1);
        first->setEnabled(true);
        second->setDisabled(true);
    });
}

TabbedStartPage buildTabbedStartPage(QWidget* parent, const QString& firstTab, const QString& secondTab,
                                     const QString& nextText)
{
    TabbedStartPage s;
    s.page = new QWidget(parent);
    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(22, 16, 24, 16);
    layout->setSpacing(12);
    s.page->setLayout(layout);

    QHBoxLayout* row = newHBoxLayout();
    QVBoxLayout* tabs = newVBoxLayout();
    auto newTab = [&s](const QString& text) {
        auto* tab = new UxDefaultButton(s.page);
        tab->setObjectName(QStringLiteral("tab"));
        tab->setText(text);
        tab->setFixedHeight(28);
        return tab;
    };
    s.firstTab = newTab(firstTab);
    s.secondTab = newTab(secondTab);
    tabs->addWidget(s.firstTab);
    tabs->addSpacing(12);
    tabs->addWidget(s.secondTab);
    tabs->addStretch();
    row->addLayout(tabs);
    row->addSpacing(22);
    // The inner stack is created empty; the caller adds the two tab pages, the first one as index
    // 0.
    s.inner = new QStackedWidget(s.page);
    row->addWidget(s.inner);
    layout->addLayout(row);

    s.nextButton = new UxDefaultButton(s.page);
    s.nextButton->setText(nextText);
    s.nextButton->setFixedHeight(24);
    layout->addWidget(s.nextButton, 0, Qt::AlignHCenter);
    // The tabs are linked last, once the inner stack they switch exists.
    linkTabs(s.firstTab, s.secondTab, s.inner);
    return s;
}

QWidget* buildDeviceColumn(QWidget* parent, const QString& caption, DevicePickList* picker, QLabel** count)
{
    auto* column = new QWidget(parent);
    QVBoxLayout* layout = newVBoxLayout();
    column->setLayout(layout);
    layout->addWidget(newPlainLabel(caption, column));
    layout->addSpacing(4);
    auto* box = new QWidget(column);
    box->setObjectName(QStringLiteral("devicelist"));
    box->setFixedSize(220, 250);
    QVBoxLayout* boxLayout = newVBoxLayout();
    boxLayout->setContentsMargins(16, 16, 0, 16);
    box->setLayout(boxLayout);
    // The picker is moved into the bordered box, whatever its parent was before.
    picker->setParent(box);
    boxLayout->addWidget(picker);
    layout->addWidget(box);
    *count = newPlainLabel(QString(), column);
    layout->addWidget(*count, 0, Qt::AlignRight);
    return column;
}
