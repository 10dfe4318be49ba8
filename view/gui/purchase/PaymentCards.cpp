/*
 * Builds the purchase page's package cards on top of CheckableItem. Device cards have a plain text
 * face and a picture face in a stacked widget. VIP cards show a name, a price, an original price,
 * a unit-price hint and an exchange-code row, and PackageItemList lays them out in a flow scroll
 * area. Every left click on a card goes through selectCard, which checks the card and emits its
 * sigClicked. A device card starts on the plain face and switches to the picture face only after
 * its pc_image download decodes to a picture.
 */
#include "PaymentCards.h"

#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ViewHelpers.h"
#include "netutil.h"

namespace Payment {

namespace {

const QString kCurrency = QStringLiteral("\uFFE5");
const char kExchangeCode[] = "exchange_code";
// Both faces of a device card, and the downloaded picture, use this size.
constexpr int kCardWidth = 285;
constexpr int kCardHeight = 150;


// The hidden 32x32 check mark in the bottom-right corner of a card face.
QLabel* addCheckMark(QGridLayout* grid, QWidget* face)
{
    // The corner layout shares grid cell (0, 0) with the card's texts, so the mark lies over them
    // at the bottom right, 8 px from the right edge and 16 px from the bottom.
    QVBoxLayout* corner = newVBoxLayout();
    corner->setContentsMargins(0, 0, 8, 16);
    QLabel* mark = newNamedLabel("icon", face);
    mark->setFixedSize(32, 32);
    mark->hide();
    corner->addWidget(mark, 0, Qt::AlignRight | Qt::AlignBottom);
    grid->addLayout(corner, 0, 0);
    return mark;
}

}

void selectCard(CheckableItem* card)
{
    // A click checks a card but never unchecks it. sigClicked goes out on every click, including
    // clicks on a card that is already checked, so receivers see repeated clicks.
    if (!card->isChecked())
        card->setChecked(true);
    Q_EMIT card->sigClicked(card);
}

// ---------------------------------------------------------------------------

DevicePackageItem::DevicePackageItem(PurchaseProduct product, QWidget* parent)
    : CheckableItem(parent)
    , m_product(std::move(product))
{
    QHBoxLayout* outer = newHBoxLayout();
    setLayout(outer);
    // Face 0 is the plain text face and face 1 the picture face; face() returns the index of the
    // face being shown.
    m_faces = new QStackedWidget(this);
    m_faces->setFixedSize(kCardWidth, kCardHeight);
    outer->addWidget(m_faces);

    auto* plain = new QWidget(m_faces);
    plain->setFixedSize(kCardWidth, kCardHeight);
    QGridLayout* plainGrid = newGridLayout();
    plain->setLayout(plainGrid);
    QVBoxLayout* texts = newVBoxLayout();
    texts->setContentsMargins(27, 16, 0, 0);
    QLabel* name = newNamedLabel("packagename", plain, QString::fromStdString(m_product.name));
    name->setFixedHeight(40);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(name);
    QLabel* desc = newNamedLabel("description", plain, QString::fromStdString(m_product.desc));
    desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    desc->setWordWrap(true);
    desc->setFixedWidth(210);
    desc->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(desc, 0, Qt::AlignTop);
    texts->addStretch();
    plainGrid->addLayout(texts, 0, 0);
    // Each face gets its own mark, and onChecked shows or hides both, so the mark follows the
    // check whichever face is shown.
    m_plainMark = addCheckMark(plainGrid, plain);
    m_faces->addWidget(plain);

    m_picture = new DevicePackageItemBackgroundWidget(m_faces);
    m_picture->setFixedSize(kCardWidth, kCardHeight);
    QGridLayout* pictureGrid = newGridLayout();
    m_picture->setLayout(pictureGrid);
    m_pictureMark = addCheckMark(pictureGrid, m_picture);
    m_faces->addWidget(m_picture);
    m_faces->setCurrentIndex(0);

    // The plain face's look follows "checked"; the picture face has its own.
    setPolishOnChange(true);
    connect(this, &CheckableItem::sigChecked, this, &DevicePackageItem::onChecked);
    // With no pc_image, the card keeps the plain face for good.
    if (!m_product.pc_image.empty()) {
        // The card receives the answer, so one for a card that is gone is dropped.
        auto* downloader = Util::Net::Downloader::create();
        connect(downloader, &Util::Net::Downloader::finishSig, this, &DevicePackageItem::onIconDownloaded);
        downloader->start(m_product.pc_image);
    }
}

void DevicePackageItem::onIconDownloaded(bool success, std::string url, std::string content)
{
    decodeDownloadedImage(this, success, std::move(url), std::move(content),
                          [this](const QImage& picture) { onPicture(picture); });
}

int DevicePackageItem::face() const
{
    return m_faces->currentIndex();
}

void DevicePackageItem::onPicture(const QImage& image)
{
    // A picture that did not come keeps the plain face (the helper logged why).
    if (image.isNull())
        return;
    // The picture is scaled to exactly 285x150 without keeping its aspect ratio: a 570x300 picture
    // is halved, and a 570x150 one is only narrowed.
    m_picture->setBackgroundPixmap(
        QPixmap::fromImage(image.scaled(kCardWidth, kCardHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // From here on the card stops repolishing on check changes, and its object-name rule clears
    // the card's background, border and radius so that only the picture shows.
    setPolishOnChange(false);
    setObjectName(QStringLiteral("devicePackageItem"));
    setStyleSheet(QStringLiteral("#devicePackageItem{background-color: transparent; border: 0px; border-radius: 0px;}"));
    // The face switches only after the picture is in place, so the empty picture face is never
    // shown.
    m_faces->setCurrentIndex(1);
}

void DevicePackageItem::onChecked(bool checked)
{
    m_plainMark->setVisible(checked);
    m_pictureMark->setVisible(checked);
}

void DevicePackageItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selectCard(this);
}

// ---------------------------------------------------------------------------

QString VipPackageItem::nameText(const PurchasePackage& p)
{
    const QString name = QString::fromStdString(p.name);
    // Hourly packages count in hours and others in days, with the number appended straight to the
    // name: "VIP" with 30 days gives "VIP30" followed by the translated " Days".
    if (p.hourly())
        return name + QString::number(p.hours) + tr(" Hours");
    return name + QString::number(p.days) + tr(" Days");
}

QString VipPackageItem::hintText(const PurchasePackage& p)
{
    // Checked first, so an exchange-code package shows its validity days even when it has a price.
    if (p.product_type == kExchangeCode)
        return tr("%1 days valid").arg(p.exchange_code_days);
    if (!p.price)
        return QString(); // no price, no price per day
    return QString::fromStdString(p.unitPriceText()) + (p.hourly() ? tr("Yuan/Hour") : tr("Yuan/Day"));
}

QString VipPackageItem::originText(const PurchasePackage& p)
{
    // A missing, zero or negative original price gives empty text, which the constructor uses to
    // hide the label.
    if (p.original_price.value_or(0) <= 0)
        return QString();
    // QString::number is locale-free: "99.9", "100".
    return kCurrency + QString::number(PurchaseMoney::toYuan(*p.original_price), 'g', 6);
}

VipPackageItem::VipPackageItem(PurchasePackage package, QWidget* parent)
    : CheckableItem(parent)
    , m_package(std::move(package))
{
    setPolishOnChange(true);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    auto* tagRow = new QWidget(this);
    tagRow->setFixedHeight(24);
    QHBoxLayout* tag = newHBoxLayout();
    tagRow->setLayout(tag);
    m_preferential = newNamedLabel("preferential", tagRow);
    m_preferential->setAlignment(Qt::AlignCenter);
    m_preferential->setFixedSize(78, 24);
    tag->addWidget(m_preferential, 0, Qt::AlignRight);
    layout->addWidget(tagRow);
    // An empty preferential prompt hides only the tag; its 24 px row stays, so the card's layout
    // does not shift.
    setPromptText(m_package.preferential_prompt);

    auto* body = new QWidget(this);
    QVBoxLayout* block = newVBoxLayout();
    block->setContentsMargins(20, 0, 0, 0);
    body->setLayout(block);
    QLabel* name = newNamedLabel("packagename", body, nameText(m_package));
    name->setWordWrap(true);
    name->setFixedHeight(32);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    block->addWidget(name);
    // A package without a price shows none rather than a made-up one.
    QLabel* price = newNamedLabel("price", body, m_package.price ? kCurrency + PurchaseMoney::qtext(m_package.price) : QString());
    // The label is hidden as well, so its empty text takes no space.
    price->setVisible(m_package.price.has_value());
    block->addWidget(price);
    block->addStretch();
    QHBoxLayout* row = newHBoxLayout();
    row->setContentsMargins(0, 0, 20, 0);
    QLabel* origin = newNamedLabel("originprice", body, originText(m_package));
    origin->setVisible(!origin->text().isEmpty());
    row->addWidget(origin);
    row->addStretch();
    QLabel* hint = newNamedLabel("hinttag", body, hintText(m_package));
    hint->setFixedHeight(16);
    hint->setVisible(!hint->text().isEmpty());
    row->addWidget(hint);
    block->addLayout(row);
    block->addSpacing(5);
    layout->addWidget(body);

    auto* exchange = new QWidget(this);
    exchange->setFixedHeight(20);
    QHBoxLayout* exchangeRow = newHBoxLayout();
    exchange->setLayout(exchangeRow);
    exchangeRow->addWidget(newNamedLabel("exchangeCodeLbl", exchange));
    // The exchange-code row is shown only for exchange-code packages.
    exchange->setVisible(m_package.product_type == kExchangeCode);
    layout->addWidget(exchange);
}

void VipPackageItem::setPromptText(const std::string& text)
{
    m_preferential->setText(QString::fromStdString(text));
    m_preferential->setVisible(!text.empty());
}

void VipPackageItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selectCard(this);
    // The base class still receives every release, for any button, after the card has been
    // checked.
    CheckableItem::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------

PackageItemList::PackageItemList(QWidget* parent)
    : FlowScrollArea(parent)
{
}

void PackageItemList::setPackages(int hSpacing, int vSpacing, const std::vector<PurchasePackage>& packages)
{
    // Each call replaces the previous cards, deleting them at once before the new ones are made,
    // so no earlier card outlives the call.
    qDeleteAll(m_cards);
    m_cards.clear();
    QList<QWidget*> items;
    for (const auto& p : packages) {
        auto* card = new VipPackageItem(p, content());
        // Every VIP card is 150x150; setItems places them in the order given with the given
        // spacings, and an empty vector leaves the list empty.
        card->setFixedSize(150, 150);
        m_cards.append(card);
        items.append(card);
    }
    setItems(items, hSpacing, vSpacing);
}

}
