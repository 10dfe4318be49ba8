/*
 * Builds a two-page stacked selector: page 0 holds a "no coupon" message and page 1 holds the
 * chosen coupon's text, its reduction and an arrow. Each page wraps one CouponBaseWidget row, and
 * a left-button release on that row is forwarded as the selector's sigClickedCoupon. setCouponInfo
 * chooses the page from hasCoupon and fills only that page's labels, so the hidden page keeps
 * whatever text it last had.
 */
#include "PaymentCouponSelector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "ViewHelpers.h"

namespace Payment {

namespace {

// A page of the selector: a widget named `name` holding one clickable row.
CouponBaseWidget* addPage(CouponWidget* selector, const char* name, const char* rowName)
{
    auto* page = new QWidget(selector);
    page->setObjectName(QString::fromLatin1(name));
    QHBoxLayout* pageLayout = newHBoxLayout();
    page->setLayout(pageLayout);
    auto* row = new CouponBaseWidget(page);
    if (rowName)
        row->setObjectName(QString::fromLatin1(rowName));
    pageLayout->addWidget(row);
    // The signal is forwarded straight to the selector's signal, so a click on either page reaches
    // the same sigClickedCoupon and the host cannot tell the pages apart from it.
    QObject::connect(row, &CouponBaseWidget::clicked, selector, &CouponWidget::sigClickedCoupon);
    // Pages take indexes in the order this is called, so the constructor's call order decides
    // which page each Page value shows.
    selector->addWidget(page);
    return row;
}

QLabel* addIcon(QHBoxLayout* layout, QWidget* row)
{
    // The 22x22 icon gets a 4-pixel gap on each side; its look comes only from its object name.
    layout->addSpacing(4);
    QLabel* icon = newNamedLabel("couponIconWig", row);
    icon->setFixedSize(22, 22);
    layout->addWidget(icon);
    layout->addSpacing(4);
    return icon;
}

}

CouponBaseWidget::CouponBaseWidget(QWidget* parent)
    : QWidget(parent)
{
}

void CouponBaseWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first; only a left-button release emits clicked, so right or middle
    // releases do nothing here.
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
}

void CouponBaseWidget::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass draws its style-sheet background only this way.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

CouponWidget::CouponWidget(QWidget* parent)
    : QStackedWidget(parent)
{
    // Added first, so it becomes index 0 and matches NoCoupon; the chosen page below becomes index
    // 1, matching SelectedCoupon.
    CouponBaseWidget* none = addPage(this, "containerNoCouponsWig", "containerNoCouponsWig");
    QHBoxLayout* noneLayout = newHBoxLayout();
    none->setLayout(noneLayout);
    addIcon(noneLayout, none);
    m_noCoupon = newNamedLabel("noCouponLbl", none, tr("no available coupons at the moment"));
    noneLayout->addWidget(m_noCoupon);

    // Unlike the none row, this row gets no object name of its own, and it is the only one given a
    // pointing-hand cursor.
    CouponBaseWidget* chosen = addPage(this, "containerCouponsWig", nullptr);
    chosen->setCursor(Qt::PointingHandCursor);
    QHBoxLayout* chosenLayout = newHBoxLayout();
    chosen->setLayout(chosenLayout);
    addIcon(chosenLayout, chosen);
    m_selected = newNamedLabel("selectedCouponLbl", chosen, tr("selected coupon"));
    chosenLayout->addWidget(m_selected);
    chosenLayout->addSpacing(4);
    m_value = newNamedLabel("selectedCouponValueLbl", chosen);
    chosenLayout->addWidget(m_value);
    chosenLayout->addStretch();
    chosenLayout->addWidget(newNamedLabel("arrowLbl", chosen, QStringLiteral(">")));
    chosenLayout->addSpacing(7);
}

void CouponWidget::setCouponInfo(bool hasCoupon, const QString& text, std::optional<PurchaseMoney::Cents> value)
{
    setCurrentIndex(hasCoupon ? SelectedCoupon : NoCoupon);
    if (hasCoupon) {
        m_selected->setText(text);
        // value_or(0) maps a missing reduction to 0, so both a missing value and a value of 0 or
        // below leave the label empty, and only a positive amount gets the ￥ prefix.
        m_value->setText(value.value_or(0) > 0 ? QStringLiteral("\uFFE5") + PurchaseMoney::qtext(value) : QString());
    } else {
        m_noCoupon->setText(text);
    }
}

}
