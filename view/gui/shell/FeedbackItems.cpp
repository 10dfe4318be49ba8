/*
 * Builds the FAQ list of the feedback form. FAQList puts one ButtonItem per FAQItem into a
 * QListWidget row and into an ItemGroup. Clicking a button checks it, the group unchecks the item
 * checked before, and the list emits the item's id and content. ButtonItem shows its state through
 * an opacity effect: 1.0 while checked, otherwise 0.7, rising to 1.0 while hovered or pressed.
 * CheckableItem holds the checked and hovered flags and re-polishes so style rules can follow
 * them.
 */
#include "FeedbackItems.h"

#include <utility>

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ViewHelpers.h"

namespace Feedback {

namespace {
// Opacity of an unchecked item at rest; kLit is for checked, hovered or pressed items.
constexpr qreal kDimmed = 0.7;
constexpr qreal kLit = 1.0;
}

// ---- CheckableItem ---------------------------------------------------------

CheckableItem::CheckableItem(QWidget* parent)
    : QFrame(parent)
{
    // Signals carry items by pointer, also through queued and indexed
    // invocation: register the type with the first item.
    static const int registered = qRegisterMetaType<Feedback::CheckableItem*>();
    // The static initialiser runs once, on the first item, so the registration is not repeated.
    Q_UNUSED(registered);
}

void CheckableItem::setChecked(bool checked)
{
    m_checked = checked;
    // Re-polishing happens only for items that enabled it; sigChecked is emitted even when the
    // value did not change.
    if (m_polishOnChange)
        polishWithChildren(this);
    emit sigChecked(checked);
}

void CheckableItem::setHovered(bool hovered)
{
    m_hovered = hovered;
    // Hovering always re-polishes, unlike checking.
    polishWithChildren(this);
    emit sigHovered(hovered);
}

// ---- ButtonItem ------------------------------------------------------------

QFont ButtonItem::titleFont()
{
    // Used to measure the elided title against kButtonWidth. The text fits only if the button
    // draws with a matching font.
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    return font;
}

ButtonItem::ButtonItem(FAQItem item, QWidget* parent)
    : CheckableItem(parent)
    , m_item(std::move(item))
{
    setPolishOnChange(true);
    auto* layout = newVBoxLayout();
    setLayout(layout);

    const QString title = QString::fromStdString(m_item.title);
    m_button = new QPushButton(this);
    m_button->setFixedWidth(kButtonWidth);
    // The tooltip keeps the full title on one line; convertFromPlainText escapes it, so markup in
    // a title is shown as text.
    m_button->setToolTip(Qt::convertFromPlainText(title, Qt::WhiteSpaceNoWrap));
    // E.g. a title wider than kButtonWidth px is cut and ends in "…".
    m_button->setText(QFontMetrics(titleFont()).elidedText(title, Qt::ElideRight, kButtonWidth));
    m_button->setCursor(Qt::PointingHandCursor);
    m_effect = new QGraphicsOpacityEffect(m_button);
    // Every item starts dimmed and unchecked.
    m_effect->setOpacity(kDimmed);
    m_button->setGraphicsEffect(m_effect);
    layout->addWidget(m_button);

    // Press lights the item and release dims it, neither while checked, so a checked item stays at
    // full opacity.
    connect(m_button, &QPushButton::pressed, this, [this] { setOpacityUnlessChecked(kLit); });
    connect(m_button, &QPushButton::released, this, [this] { setOpacityUnlessChecked(kDimmed); });
    connect(this, &CheckableItem::sigHovered, this,
            [this](bool hovered) { setOpacityUnlessChecked(hovered ? kLit : kDimmed); });
    // The checked state decides the opacity directly, overriding hover and press.
    connect(this, &CheckableItem::sigChecked, this,
            [this](bool checked) { m_effect->setOpacity(checked ? kLit : kDimmed); });
    // Clicking an already-checked item does not set it again but still emits sigClicked, so the
    // list re-sends its id and content.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (!isChecked())
            setChecked(true);
        emit sigClicked(this);
    });
}

qreal ButtonItem::opacity() const
{
    return m_effect->opacity();
}

// Keeps hover and press from changing a checked item's opacity.
void ButtonItem::setOpacityUnlessChecked(qreal opacity)
{
    if (!isChecked())
        m_effect->setOpacity(opacity);
}

void ButtonItem::enterEvent(QEvent* event)
{
    setHovered(true);
    // The flag is set before the base handler, as for the editors' focus.
    CheckableItem::enterEvent(event);
}

void ButtonItem::leaveEvent(QEvent* event)
{
    setHovered(false);
    CheckableItem::leaveEvent(event);
}

// ---- ItemGroup -------------------------------------------------------------

ItemGroup::ItemGroup(QObject* parent)
    : QObject(parent)
{
}

void ItemGroup::addItem(CheckableItem* item)
{
    // Null pointers are dropped, so the group never tracks one.
    if (item)
        m_items.append(item);
}

void ItemGroup::clear()
{
    // Forgets the items and the current one without unchecking or deleting any of them.
    m_items.clear();
    m_current = nullptr;
}

QList<CheckableItem*> ItemGroup::items() const
{
    QList<CheckableItem*> out;
    // Returns raw pointers only for entries that still test non-null.
    for (const auto& item : m_items) {
        if (item)
            out.append(item.data());
    }
    return out;
}

void ItemGroup::onItemChecked(CheckableItem* item)
{
    // Repeating the current item neither unchecks it nor emits itemChecked.
    if (item == m_current)
        return;
    // Trace: with A current and B clicked, A is unchecked and dimmed, B becomes current and
    // itemChecked(B) is emitted.
    if (m_current)
        m_current->setChecked(false);
    m_current = item;
    emit itemChecked(item);
}

// ---- FAQList ---------------------------------------------------------------

FAQList::FAQList(QWidget* parent)
    : QFrame(parent)
{
    auto* layout = newVBoxLayout();
    setLayout(layout);
    m_list = new QListWidget(this);
    // No selection and no focus: the list is only a scroll container, and which item is checked
    // comes only from the group.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list);
    // The group is parented to this list, so it lives exactly as long as the list does.
    m_group = new ItemGroup(this);
}

void FAQList::setFAQs(std::vector<FAQItem> items)
{
    // A second list replaces the first one's rows.
    m_group->clear();
    m_list->clear();
    m_items = std::move(items);
    for (size_t i = 0; i < m_items.size(); ++i) {
        addRow(m_items[i]);
        // The first FAQ's content is sent once its row exists; an empty list sends nothing, and no
        // row starts checked.
        if (i == 0)
            emit sigUpdateContent(m_items[0].content);
    }
}

ButtonItem* FAQList::buttonAt(int row) const
{
    QListWidgetItem* item = m_list->item(row);
    // Returns null for a row out of range or one without a ButtonItem widget.
    return item ? qobject_cast<ButtonItem*>(m_list->itemWidget(item)) : nullptr;
}

void FAQList::addRow(const FAQItem& item)
{
    // Created without a parent; setItemWidget hands it to the list.
    auto* button = new ButtonItem(item);
    button->setObjectName(QStringLiteral("faqitem"));
    m_group->addItem(button);
    auto* row = new QListWidgetItem(m_list);
    // Each row's width comes from the button's hint and its height is fixed at kRowHeight.
    row->setSizeHint(QSize(button->sizeHint().width(), kRowHeight));
    m_list->setItemWidget(row, button);

    // Connected before the list's own handler, so the previous item is unchecked before
    // sigFAQClicked and sigUpdateContent are emitted.
    connect(button, &CheckableItem::sigClicked, m_group, &ItemGroup::onItemChecked);
    // id and content are captured by value, so the handler does not depend on m_items, which the
    // next setFAQs replaces.
    connect(button, &CheckableItem::sigClicked, this, [this, id = item.id, content = item.content] {
        emit sigFAQClicked(id);
        emit sigUpdateContent(content);
    });
}

}
