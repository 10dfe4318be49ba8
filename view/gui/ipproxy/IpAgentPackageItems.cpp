/*
 * Builds the cards of the IP-proxy purchase view and the flow that holds the service cards. A
 * DevicePackageItem shows one service on a fixed 300x148 background whose picture arrives later by
 * download. An IpAgentPackageItem shows one package on a rounded background; on each toggle its
 * picture and the "checked" properties of its children change together, so the style rules restyle
 * the whole card. Both card types draw their face through DevicePackageItemBackgroundWidget, which
 * paints nothing until it has a pixmap. FlowView owns its service cards: each setData call deletes
 * the previous cards and lays out new ones with the spacings and card size fixed at construction.
 */
#include "IpAgentPackageItems.h"

#include <cmath>
#include <utility>

#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "DownloadedImage.h"
#include "ElidedText.h"
#include "FlowScrollArea.h"
#include "MoneyView.h"
#include "ViewHelpers.h"
#include "netutil.h"

namespace IpAgent {

namespace {

const QString kCurrency = QStringLiteral("\uFFE5");
// Compared with PurchasePackage::product_type to choose the redeem-code hint text and to show the
// exchange row.
const char kExchangeCode[] = "exchange_code";
// The resource pictures for an unchecked and a checked package card; setPicture swaps between
// them.
const char kNormalPicture[] = ":/img/pic_bkg_ip_pc_normal.png";
const char kSelectedPicture[] = ":/img/pic_bkg_ip_pc_selected.png";

// Creates a named label in one call; the text defaults to empty.
QLabel* label(const char* name, QWidget* parent, const QString& text = {})
{
    return newNamedLabel(name, parent, text);
}

}

DevicePackageItemBackgroundWidget::DevicePackageItemBackgroundWidget(QWidget* parent)
    : QLabel(parent)
{
}

void DevicePackageItemBackgroundWidget::setBackgroundPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    update();
}

void DevicePackageItemBackgroundWidget::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void DevicePackageItemBackgroundWidget::paintEvent(QPaintEvent*)
{
    // With a null pixmap nothing is painted, as on a service card before its download ends or when
    // it fails.
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    // A radius of zero or less draws the pixmap unscaled at the origin; a positive radius goes
    // through an offscreen pixmap clipped to a rounded rectangle and stretched to rect().
    if (m_radius <= 0) {
        painter.drawPixmap(0, 0, m_pixmap);
        return;
    }
    // The offscreen pixmap has the widget's size and starts transparent, so the corners cut away
    // by the clip path stay see-through.
    QPixmap rounded(size());
    rounded.fill(Qt::transparent);
    {
        // The inner painter lives in its own block, so its painting on rounded has ended before
        // rounded is drawn onto the widget.
        QPainter p(&rounded);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(path);
        p.drawPixmap(rect(), m_pixmap);
    }
    // Drawn where the widget is: a shifted face cut its first column off
    // and left a bare line along the other edges.
    painter.drawPixmap(0, 0, rounded);
}

// ---------------------------------------------------------------------------

DevicePackageItem::DevicePackageItem(IpAgentData::Service service, QWidget* parent)
    : CheckableItem(parent)
    , m_service(std::move(service))
{
    QHBoxLayout* outer = newHBoxLayout();
    setLayout(outer);
    m_background = new DevicePackageItemBackgroundWidget(this);
    m_background->setFixedSize(300, 148);
    outer->addWidget(m_background);
    QVBoxLayout* layout = newVBoxLayout();
    // The 96-pixel right margin keeps the texts in the left part of the card: 300 minus 12 and 96
    // leaves 192, the width given to the title and rule labels.
    layout->setContentsMargins(12, 12, 96, 12);
    m_background->setLayout(layout);

    QHBoxLayout* titleRow = newHBoxLayout();
    QLabel* title = label("itemTitleLbl", m_background);
    title->setFixedSize(192, 42);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleRow->addWidget(title);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    // Elided once the label has its size.
    const QString titleText = QString::fromStdString(m_service.title);
    // The QPointer skips the deferred call if the label was deleted before the event loop ran it.
    QPointer<QLabel> guard(title);
    QTimer::singleShot(0, title, [guard, titleText] {
        if (guard)
            guard->setText(elideTextToLines(guard, 2, titleText));
    });

    layout->addSpacing(10);
    QHBoxLayout* priceRow = newHBoxLayout();
    priceRow->addWidget(new MoneyView(m_service.lowest_price, MoneyView::White, QString(), m_background));
    priceRow->addSpacing(4);
    QVBoxLayout* descBox = newVBoxLayout();
    descBox->addStretch();
    descBox->addWidget(label("itemPriceDescLbl", m_background, QString::fromStdString(m_service.price_desc)));
    descBox->addSpacing(2);
    priceRow->addLayout(descBox);
    priceRow->addStretch();
    layout->addLayout(priceRow);

    layout->addStretch();
    QLabel* rule = label("itemRuleLbl", m_background);
    rule->setFixedSize(192, 36);
    rule->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Unlike the title, the rule is elided at once, right after setFixedSize gives it its 192x36
    // box.
    rule->setText(elideTextToLines(rule, 2, QString::fromStdString(m_service.desc)));
    layout->addWidget(rule);

    // With no image URL no download starts and the background stays empty; otherwise finishSig
    // reaches onIconDownloaded on this card.
    if (!m_service.image.empty()) {
        auto* downloader = Util::Net::Downloader::create();
        connect(downloader, &Util::Net::Downloader::finishSig, this, &DevicePackageItem::onIconDownloaded);
        downloader->start(m_service.image);
    }
}

void DevicePackageItem::onIconDownloaded(bool success, std::string url, std::string out_content)
{
    // A card that cannot have its picture stays without one.
    decodeDownloadedImage(this, success, std::move(url), std::move(out_content), [this](const QImage& image) {
        // The picture is scaled to exactly 300x148, ignoring its aspect ratio, to match the
        // background's fixed size, because paintEvent draws it unscaled when there is no radius.
        if (!image.isNull())
            m_background->setBackgroundPixmap(
                QPixmap::fromImage(image.scaled(300, 148, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    });
}

void DevicePackageItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release acts. It checks an unchecked card and emits sigClicked on every
    // release, even when the card was already checked; the base class then handles the event as
    // well.
    if (event->button() == Qt::LeftButton) {
        if (!isChecked())
            setChecked(true);
        Q_EMIT sigClicked(this);
    }
    CheckableItem::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------

QString IpAgentPackageItem::durationText(const PurchasePackage& p)
{
    // The unit follows hourly(), and the number is the hours or days field as it is, e.g. hours 36
    // gives "36" followed by the translated " Hours".
    return p.hourly() ? QString::number(p.hours) + tr(" Hours") : QString::number(p.days) + tr(" Days");
}

QString IpAgentPackageItem::hintText(const PurchasePackage& p)
{
    // Redeem-code packages are tested first, so they show their validity even when they carry a
    // price.
    if (p.product_type == kExchangeCode)
        return tr("%1 days valid").arg(p.exchange_code_days);
    if (!p.price)
        return QString(); // no price, no price per day
    // Otherwise the text is kCurrency, the package's unit price text and a per-hour or per-day
    // suffix, chosen the same way as in durationText.
    return kCurrency + QString::fromStdString(p.unitPriceText()) + (p.hourly() ? tr("Yuan/Hour") : tr("Yuan/Day"));
}

IpAgentPackageItem::IpAgentPackageItem(PurchasePackage package, QWidget* parent)
    : CheckableItem(parent)
    , m_package(std::move(package))
{
    setPolishOnChange(true);
    QVBoxLayout* outer = newVBoxLayout();
    setLayout(outer);
    m_background = new DevicePackageItemBackgroundWidget(this);
    m_background->setObjectName(QStringLiteral("bgWig"));
    m_background->setProperty("checked", false);
    // Radius 6 sends this background through paintEvent's rounded path; the normal picture stays
    // until the card is checked.
    m_background->setRadius(6);
    m_background->setBackgroundPixmap(QPixmap(QString::fromLatin1(kNormalPicture)));
    outer->addWidget(m_background);
    QVBoxLayout* layout = newVBoxLayout();
    m_background->setLayout(layout);

    auto* promptRow = new QWidget(m_background);
    promptRow->setFixedHeight(20);
    QHBoxLayout* prompt = newHBoxLayout();
    promptRow->setLayout(prompt);
    prompt->addSpacing(8);
    prompt->addStretch();
    auto* preferential = new ElidedLineLabel(promptRow);
    preferential->setObjectName(QStringLiteral("preferential"));
    preferential->setAlignment(Qt::AlignCenter);
    preferential->setFixedHeight(20);
    m_preferential = preferential;
    prompt->addWidget(m_preferential, 0, Qt::AlignRight);
    layout->addWidget(promptRow);
    setPromptText(QString::fromStdString(m_package.preferential_prompt));

    layout->addSpacing(6);
    QVBoxLayout* block = newVBoxLayout();
    block->setContentsMargins(12, 0, 0, 0);
    auto* name = new ElidedLineLabel(m_background);
    name->setObjectName(QStringLiteral("packagename"));
    name->setText(QString::fromStdString(m_package.name));
    name->setFixedHeight(18);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_packageName = name;
    block->addWidget(m_packageName);
    m_timeName = label("timeNameLbl", m_background, durationText(m_package));
    m_timeName->setWordWrap(true);
    m_timeName->setFixedHeight(16);
    m_timeName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    block->addWidget(m_timeName);
    block->addSpacing(20);
    // An absent price leaves the label empty and hidden.
    m_price = label("price", m_background, m_package.price ? kCurrency + PurchaseMoney::qtext(m_package.price) : QString());
    m_price->setVisible(m_package.price.has_value());
    block->addWidget(m_price);
    QHBoxLayout* row = newHBoxLayout();
    // The original price shows only when it is present and above zero; value_or(0) counts an
    // absent one as zero. It is printed in yuan with up to 6 significant digits, e.g. 19.9 stays
    // "19.9".
    const bool hasOrigin = m_package.original_price.value_or(0) > 0;
    m_originPrice = label("originprice", m_background,
                          hasOrigin ? kCurrency + QString::number(PurchaseMoney::toYuan(*m_package.original_price), 'g', 6)
                                    : QString());
    m_originPrice->setVisible(hasOrigin);
    row->addWidget(m_originPrice);
    row->addSpacing(4);
    QLabel* gap = label("gapLbl", m_background);
    gap->setFixedSize(1, 8);
    row->addWidget(gap);
    row->addSpacing(4);
    m_hintTag = label("hinttag", m_background, hintText(m_package));
    m_hintTag->setFixedHeight(16);
    // Hidden whenever hintText returned empty, which happens for a package that has no price and
    // is not of the exchange-code type.
    m_hintTag->setVisible(!m_hintTag->text().isEmpty());
    row->addWidget(m_hintTag);
    row->addStretch();
    block->addLayout(row);
    block->addStretch();
    layout->addLayout(block);

    auto* exchange = new QWidget(m_background);
    exchange->setFixedHeight(20);
    QHBoxLayout* exchangeRow = newHBoxLayout();
    exchange->setLayout(exchangeRow);
    exchangeRow->addWidget(label("exchangeCodeLbl", exchange));
    exchange->setVisible(m_package.product_type == kExchangeCode);
    layout->addWidget(exchange);
    layout->addStretch();

    // Every styled child starts with checked set to false, so the unchecked style rules apply from
    // the first paint; setChildrenChecked later flips these same properties.
    for (QLabel* l : { m_packageName, m_timeName, m_price, m_hintTag, m_originPrice })
        l->setProperty("checked", false);
}

void IpAgentPackageItem::setPicture(bool checked)
{
    m_background->setBackgroundPixmap(QPixmap(QString::fromLatin1(checked ? kSelectedPicture : kNormalPicture)));
}

void IpAgentPackageItem::toggleChecked()
{
    // The picture, the check state, the child properties and the restyle all change before
    // sigClicked is emitted, so its listeners see the card already in its new state.
    const bool now = !isChecked();
    setPicture(now);
    setChecked(now); // restyles and emits sigChecked
    setChildrenChecked(now);
    Q_EMIT sigClicked(this);
}

void IpAgentPackageItem::uncheck()
{
    // Takes the same steps as toggleChecked with false but emits no sigClicked, so a caller can
    // clear a card without it looking like a click.
    setPicture(false);
    setChecked(false);
    setChildrenChecked(false);
}

void IpAgentPackageItem::setChildrenChecked(bool checked)
{
    // The background is included so its own style rules follow the check as well;
    // polishRecursively re-applies the style, which Qt does not do by itself when a dynamic
    // property changes.
    for (QWidget* w : std::initializer_list<QWidget*> { m_packageName, m_timeName, m_price, m_hintTag, m_originPrice,
                                                        m_background })
        w->setProperty("checked", checked);
    polishRecursively(this);
}

void IpAgentPackageItem::setDiscount(const CommonDataType::UserOrderDiscount& discount)
{
    // Only the preferential type is stored on the package; the price labels keep their texts.
    m_package.preferential_type = discount.preferential_type;
    setPromptText(QString::fromStdString(discount.prompt));
}

void IpAgentPackageItem::setPromptText(const QString& text)
{
    m_preferential->setText(text);
    // An empty prompt hides the label, leaving the prompt row blank.
    m_preferential->setVisible(!text.isEmpty());
}

void IpAgentPackageItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Unlike DevicePackageItem, a left release toggles, so a second click unchecks this card.
    if (event->button() == Qt::LeftButton)
        toggleChecked();
    CheckableItem::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------

FlowView::FlowView(int hSpacing, int vSpacing, QSize cardSize, QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
    , m_cardSize(cardSize)
{
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    m_flow = new FlowScrollArea(this);
    layout->addWidget(m_flow);
}

QScrollArea* FlowView::scrollArea() const
{
    return m_flow->scrollArea();
}

void FlowView::setData(const std::vector<IpAgentData::Service>& services)
{
    // The old cards are deleted before the new ones are made, so pointers taken from cards()
    // earlier are no longer valid; an empty services vector leaves the flow empty.
    qDeleteAll(m_cards);
    m_cards.clear();
    QList<QWidget*> items;
    for (const auto& s : services) {
        auto* card = new DevicePackageItem(s, m_flow->content());
        // Every card gets the same size, the one given at construction.
        card->setFixedSize(m_cardSize);
        m_cards.append(card);
        items.append(card);
    }
    // The cards are children of the flow's content widget and are placed by the flow area with the
    // stored spacings.
    m_flow->setItems(items, m_hSpacing, m_vSpacing);
}

}
