/*
 * Builds a list of purchase offers and coupons from the server's answer, orders them, and lets the
 * user keep at most one usable row chosen. setMyCoupons turns the first-purchase offer, the
 * group-purchase offer and each coupon into a CouponItemData, then sorts them. It adds one row
 * with a CouponItem card for each and pre-chooses the card matching the discount already on
 * screen. A row's choice is held twice, as the list item's selection and as the card's check mark,
 * and every change here sets both together. selectedCoupon reads the selection, while
 * hasUsableCoupon reads the stored entries.
 */
#include "CouponListView.h"

#include <algorithm>
#include <utility>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include "ElidedText.h"
#include "ViewHelpers.h"
#include "utils.h"

namespace {

const char* const kFirstPurchase = "first_purchase";
const char* const kGroupPurchase = "group_purchase";

// An offer the server sent without any text is no offer.
template <class Offer>
bool hasText(const Offer& o)
{
    return !o.hint.empty() || !o.name.empty() || !o.preferential_type.empty();
}

template <class Record>
CouponItemData entryOf(const Record& r, bool enable, qint64 expireTime)
{
    // Fills one row's data from any record with hint, name, preferential_type and reduce_price
    // fields, as both offers and coupons have.
    CouponItemData d;
    d.enable = enable;
    d.hint = QString::fromStdString(r.hint);
    d.expireTime = expireTime;
    d.name = QString::fromStdString(r.name);
    d.preferentialType = QString::fromStdString(r.preferential_type);
    // reduceCents is the amount used for sorting and display; reducePrice keeps the same amount as
    // text, compared later against the discount on screen.
    d.reduceCents = PurchaseMoney::fromYuan(r.reduce_price);
    d.reducePrice = QString::number(r.reduce_price);
    return d;
}

QString typeText(const QString& preferentialType)
{
    if (preferentialType == QLatin1String(kGroupPurchase))
        return CouponItem::tr("group purchase");
    if (preferentialType == QLatin1String(kFirstPurchase))
        return CouponItem::tr("first purchase");
    // Any other kind, including an empty one, is shown as a coupon.
    return CouponItem::tr("coupon purchase");
}

// A label for text from the server: never read as rich text.
template <class Label = QLabel>
Label* plainLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new Label(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}

CouponItemBackgroundWidget::CouponItemBackgroundWidget(QWidget* parent)
    : QLabel(parent)
{
    const QPixmap picture(QStringLiteral(":/img/coupon_item_background.png"));
    if (!picture.isNull())
        m_picture = picture.scaled(73, 51, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void CouponItemBackgroundWidget::paintEvent(QPaintEvent*)
{
    // Only the picture: the label's own frame and text are not drawn.
    if (m_picture.isNull() || m_picture.width() >= width())
        return;
    QPainter painter(this);
    // Drawn at the top with its right edge 17 pixels in from the widget's right edge; a widget not
    // wider than the picture draws nothing.
    painter.drawPixmap(width() - m_picture.width() - 17, 0, m_picture);
}

CouponItem::CouponItem(const CouponItemData& data)
    : CouponItemBackgroundWidget(nullptr)
    , m_data(data)
{
    // Kept so that a disabled row can be dimmed later through setOpacity.
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(1.0);
    setGraphicsEffect(m_effect);

    auto* layout = newHBoxLayout();
    setLayout(layout);
    layout->addSpacing(19);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentWig"));
    content->setFixedWidth(304);
    auto* contentLayout = newVBoxLayout();
    content->setLayout(contentLayout);

    auto* first = new QWidget(content);
    first->setFixedWidth(304);
    auto* firstLayout = newHBoxLayout();
    first->setLayout(firstLayout);
    // A reduction the server did not send (or sent negative) shows no price.
    const QString price =
        m_data.reduceCents ? QStringLiteral("\uFFE5") + PurchaseMoney::qtext(m_data.reduceCents) : QString();
    firstLayout->addWidget(plainLabel(QStringLiteral("priceLbl"), price, first), 0, Qt::AlignLeft | Qt::AlignVCenter);
    firstLayout->addSpacing(10);
    firstLayout->addWidget(plainLabel<ElidedLineLabel>(QStringLiteral("nameLbl"), m_data.name, first), 0,
                           Qt::AlignLeft | Qt::AlignVCenter);
    firstLayout->addStretch();

    auto* second = new QWidget(content);
    second->setFixedWidth(304);
    auto* secondLayout = newHBoxLayout();
    second->setLayout(secondLayout);
    secondLayout->addWidget(plainLabel(QStringLiteral("iconLbl"), typeText(m_data.preferentialType), second));
    secondLayout->addSpacing(8);
    secondLayout->addWidget(plainLabel<ElidedLineLabel>(QStringLiteral("hintLbl"), m_data.hint, second));
    // A zero expiry time, as both offers are given, adds no validity text.
    if (m_data.expireTime != 0) {
        secondLayout->addSpacing(8);
        auto* time = plainLabel<ElidedLineLabel>(QStringLiteral("timeLbl"), Util::validUntilText(m_data.expireTime), second);
        setRetainSizeWhenHidden(time, true);
        secondLayout->addWidget(time);
    }
    secondLayout->addStretch();

    contentLayout->addWidget(first);
    contentLayout->addWidget(second);
    layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignVCenter);

    m_check = new QWidget(this);
    m_check->setObjectName(QStringLiteral("checkWig"));
    m_check->setFixedSize(24, 24);
    // The check keeps its space while hidden, so the row's layout does not shift when it is
    // toggled.
    setRetainSizeWhenHidden(m_check, true);
    m_check->hide();
    layout->addWidget(m_check, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addSpacing(15);
}

bool CouponItem::isChecked() const
{
    // The check mark's own hidden flag is the chosen state; isHidden is used rather than
    // isVisible, so the answer holds even before the row is shown.
    return !m_check->isHidden();
}

void CouponItem::setChecked(bool checked)
{
    m_check->setVisible(checked);
}

void CouponItem::setOpacity(qreal opacity)
{
    m_effect->setOpacity(opacity);
}

CouponListView::CouponListView(std::string rechargeId, int count, CommonDataType::UserOrderDiscount discount,
                               QWidget* parent)
    : QFrame(parent)
    , m_viewModel(std::make_shared<CouponsViewModel>(this))
    , m_discount(std::move(discount))
{
    loadWidgetStyleSheet(this, QStringLiteral(":/style/couponlistview.qss"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = newVBoxLayout();
    setLayout(layout);
    m_list = new QListWidget(this);
    m_list->setSpacing(13);
    m_list->setFixedHeight(353);
    m_list->setFlow(QListView::TopToBottom);
    connect(m_list, &QListWidget::itemClicked, this, &CouponListView::onItemClicked);
    layout->addWidget(m_list);

    // The view model gets the recharge id and the count as strings.
    m_viewModel->init({ { "rechargeId", std::move(rechargeId) }, { "count", std::to_string(count) } });
}

CouponListView::~CouponListView() = default;

void CouponListView::setMyCoupons(CommonDataType::MyCoupons coupons)
{
    QList<CouponItemData> entries;
    if (hasText(coupons.first_purchase))
        entries.append(entryOf(coupons.first_purchase, true, 0));
    if (hasText(coupons.group_purchase))
        entries.append(entryOf(coupons.group_purchase, coupons.group_purchase.enable, 0));
    for (const auto& c : coupons.coupons)
        entries.append(entryOf(c, c.enable, static_cast<qint64>(c.expire_time)));

    // Usable first; among them the larger reduction first.
    std::stable_sort(entries.begin(), entries.end(), [](const CouponItemData& a, const CouponItemData& b) {
        // For example, usable 5.00, unusable 10.00 and usable 8.00 sort to 8.00, 5.00, then 10.00;
        // a missing reduction counts as 0, and unusable rows compare equal, so the stable sort
        // keeps their order.
        if (a.enable != b.enable)
            return a.enable;
        return a.enable && a.reduceCents.value_or(0) > b.reduceCents.value_or(0);
    });

    m_entries = entries;
    // Rows are added in sorted order, so list row i shows m_entries[i]; the pre-choice below
    // relies on it.
    for (const auto& entry : m_entries)
        appendRow(entry);

    // The card of the price on screen is chosen: the first whose reduction,
    // read back from its text, equals the price's exactly, of the same kind.
    // Only a usable card: a disabled row cannot be selected, and a check mark
    // on it would show a choice the dialog does not report.
    if (m_discount.reduce_price > 0) {
        const QString type = QString::fromStdString(m_discount.preferential_type);
        for (int i = 0; i < m_entries.size(); ++i) {
            const auto& e = m_entries[i];
            // For example, a discount of 8 of kind first_purchase picks the first usable row whose
            // text reads back as 8 and whose kind is first_purchase; a reduction of 0 or less
            // pre-chooses nothing.
            if (!e.enable || e.reducePrice.toDouble() != m_discount.reduce_price || e.preferentialType != type)
                continue;
            QListWidgetItem* item = m_list->item(i);
            item->setSelected(true);
            if (auto* card = qobject_cast<CouponItem*>(m_list->itemWidget(item)))
                card->setChecked(true);
            break;
        }
    }

    // Emits the number of rows, unusable ones included.
    Q_EMIT loadCoupons(m_entries.size());
}

void CouponListView::appendRow(const CouponItemData& entry)
{
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(362, 71));
    m_list->addItem(item);
    auto* card = new CouponItem(entry);
    card->setObjectName(QStringLiteral("couponItem"));
    if (!entry.enable) {
        // Clearing ItemIsEnabled keeps the row from being selected, and the half opacity shows it
        // as unusable.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        card->setOpacity(0.5);
    }
    m_list->setItemWidget(item, card);
}

void CouponListView::onItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    auto* card = qobject_cast<CouponItem*>(m_list->itemWidget(item));
    // Clicks on rows without a card, or on unusable ones, change nothing.
    if (!card || !card->data().enable)
        return;
    const bool wasChosen = card->isChecked();
    // Clearing every row first keeps at most one chosen: clicking the chosen card again leaves
    // none, and clicking another moves the choice to it.
    resetAllItemsSelectedState();
    if (!wasChosen) {
        item->setSelected(true);
        card->setChecked(true);
    }
}

void CouponListView::resetAllItemsSelectedState()
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (auto* card = qobject_cast<CouponItem*>(m_list->itemWidget(item))) {
            // Selection and check mark are cleared together so they never disagree.
            item->setSelected(false);
            card->setChecked(false);
        }
    }
}

CouponItemData CouponListView::selectedCoupon() const
{
    const auto selected = m_list->selectedItems();
    // With nothing chosen, a default CouponItemData is returned.
    if (selected.isEmpty())
        return {};
    if (auto* card = qobject_cast<CouponItem*>(m_list->itemWidget(selected.first())))
        return card->data();
    return {};
}

bool CouponListView::hasUsableCoupon() const
{
    // Checks the stored entries, whether or not one is chosen.
    return std::any_of(m_entries.begin(), m_entries.end(), [](const CouponItemData& e) { return e.enable; });
}
