/*
 * Builds the coupon reminder's list. Each server coupon becomes a CouponPromptData record, and
 * each record becomes a CouponPromptItem row inside a QListWidget. A row's "Use now" click is
 * passed on through the list view's useNowClicked signal with the coupon's name. setCoupons keeps
 * every record it has been given in m_coupons, rebuilds all rows from them and reports their total
 * through loadCoupons. The reminder dialog uses that total to choose between the list and its
 * empty text.
 */
#include "CouponPromptListView.h"

#include <utility>

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "ElidedText.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "utils.h"

CouponPromptData CouponPromptData::from(const CommonDataType::Coupon& coupon)
{
    // Copies only these four fields; fromStdString reads the std::string texts as UTF-8.
    CouponPromptData d;
    d.hint = QString::fromStdString(coupon.hint);
    d.expire_time = static_cast<int64_t>(coupon.expire_time);
    d.name = QString::fromStdString(coupon.name);
    d.value = QString::fromStdString(coupon.value);
    return d;
}

CouponPromptItem::CouponPromptItem(CouponPromptData data, QWidget* parent)
    : QFrame(parent)
    , m_data(std::move(data))
{
    // Two fixed blocks sit side by side: the 88 px price column and the 176 px description column,
    // 264 px together, which is the width of the row's size hint in setCoupons.
    auto* layout = newHBoxLayout();
    setLayout(layout);

    auto* priceWig = new QWidget(this);
    priceWig->setObjectName("priceWig");
    priceWig->setFixedSize(88, 80);
    auto* priceLayout = newVBoxLayout();
    priceLayout->setContentsMargins(6, 24, 6, 0);
    priceWig->setLayout(priceLayout);
    auto* valueWig = new QWidget(priceWig);
    auto* valueLayout = newHBoxLayout();
    valueWig->setLayout(valueLayout);
    // Texts from the server are shown as they are, never read as rich text.
    auto* priceLbl = new QLabel(valueWig);
    priceLbl->setObjectName("priceLbl");
    priceLbl->setTextFormat(Qt::PlainText);
    priceLbl->setText(m_data.value);
    valueLayout->addWidget(priceLbl);
    priceLayout->addWidget(valueWig, 0, Qt::AlignHCenter);
    priceLayout->addStretch();
    // Without a hint no label is made, and the stretch above leaves the amount alone at the top of
    // its column.
    if (!m_data.hint.isEmpty()) {
        auto* hintLbl = new QLabel(priceWig);
        hintLbl->setObjectName("hintLbl");
        hintLbl->setTextFormat(Qt::PlainText);
        hintLbl->setText(m_data.hint);
        // 76 px is the 88 px column less its two 6 px side margins.
        hintLbl->setFixedWidth(76);
        hintLbl->setAlignment(Qt::AlignCenter);
        priceLayout->addWidget(hintLbl);
    }

    auto* describeWig = new QWidget(this);
    describeWig->setObjectName("describeWig");
    describeWig->setFixedSize(176, 80);
    auto* describeLayout = newVBoxLayout();
    describeLayout->setContentsMargins(8, 8, 8, 0);
    describeWig->setLayout(describeLayout);
    auto* nameLbl = new ElidedLineLabel(describeWig);
    nameLbl->setObjectName("nameLbl");
    nameLbl->setTextFormat(Qt::PlainText);
    nameLbl->setText(m_data.name);
    nameLbl->setAlignment(Qt::AlignCenter);
    // 160 px is the 176 px column less its two 8 px side margins; the expiry label below uses the
    // same width.
    nameLbl->setFixedWidth(160);
    describeLayout->addWidget(nameLbl, 0, Qt::AlignHCenter);
    auto* useBtn = new UxDefaultButton(describeWig);
    useBtn->setObjectName("useBtn");
    useBtn->setText(tr("Use now"));
    useBtn->setIcon(QIcon(":/img/icon_enter_purple_12.png"));
    // The arrow stands right of the text.
    useBtn->setLayoutDirection(Qt::RightToLeft);
    // The row sends the coupon's name, not an id; the row is the connection's context, so the
    // lambda is disconnected when the row is deleted.
    connect(useBtn, &QPushButton::clicked, this, [this] { Q_EMIT sigUseNowClicked(m_data.name); });
    describeLayout->addWidget(useBtn, 0, Qt::AlignHCenter);
    describeLayout->addStretch();
    auto* timeLbl = new QLabel(Util::validUntilText(m_data.expire_time), describeWig);
    timeLbl->setObjectName("timeLbl");
    timeLbl->setFixedWidth(160);
    timeLbl->setAlignment(Qt::AlignCenter);
    describeLayout->addWidget(timeLbl);

    // Stretches on both ends centre the 264 px pair inside whatever width the row gets.
    layout->addStretch();
    layout->addWidget(priceWig);
    layout->addWidget(describeWig);
    layout->addStretch();
}

CouponPromptListView::CouponPromptListView(QWidget* parent)
    : QFrame(parent)
{
    loadWidgetStyleSheet(this, ":/style/couponpromptlistview.qss");
    // A fixed vertical policy and a fixed-height list mean the view's height never follows the
    // number of coupons; extra rows scroll.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = newVBoxLayout();
    setLayout(layout);
    m_list = new QListWidget(this);
    m_list->setSpacing(8);
    m_list->setFixedHeight(261);
    m_list->setFlow(QListView::TopToBottom);
    // Rows are not chosen: no focus frame on the current row.
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list);
}

void CouponPromptListView::setCoupons(std::vector<CommonDataType::Coupon> coupons)
{
    for (const auto& coupon : coupons)
        m_coupons.push_back(CouponPromptData::from(coupon));
    // The reminder fills its list once; rows are built for every record held.
    m_list->clear();
    for (const auto& data : m_coupons) {
        auto* item = new QListWidgetItem();
        // Rows only carry widgets; without the selectable flag a click does not mark the row as
        // selected.
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        item->setSizeHint(QSize(264, 80));
        m_list->addItem(item);
        // The row gets no parent here; setItemWidget places it in the list, and clear() on a later
        // call removes it together with its item.
        auto* row = new CouponPromptItem(data);
        row->setObjectName("CouponPromptItem");
        // This connects a signal to a signal, so the list view re-emits the row's name unchanged.
        connect(row, &CouponPromptItem::sigUseNowClicked, this, &CouponPromptListView::useNowClicked);
        m_list->setItemWidget(item, row);
    }
    // The count covers all records held, not only this call's coupons: two calls with 2 and 3
    // coupons report 5.
    Q_EMIT loadCoupons(static_cast<int>(m_coupons.size()));
}
