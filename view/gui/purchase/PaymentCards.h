#pragma once
// The cards of the payment page: a device-type card (name and description,
// or its picture once downloaded) and a package card (duration, price, price
// per day or hour), and the wrapping list of a device type's package cards.
// Prices are integer cents; a package without a price shows none.
#include <string>
#include <vector>

#include <QList>

#include "CheckableItem.h"
#include "FlowScrollArea.h"
#include "IpAgentPackageItems.h"
#include "PurchaseTypes.h"

class QLabel;
class QStackedWidget;

namespace Payment {

// The picture face of a device-type card: the picture at the top-left corner,
// nothing while there is none.
using DevicePackageItemBackgroundWidget = IpAgent::DevicePackageItemBackgroundWidget;

// Selects a card as a click does: checks it when it is not yet checked (its
// sigChecked reports true), then reports the click to its group.
void selectCard(CheckableItem* card);

class DevicePackageItem : public CheckableItem {
    Q_OBJECT
public:
    DevicePackageItem(PurchaseProduct product, QWidget* parent = nullptr);

    const PurchaseProduct& product() const { return m_product; }
    // The remaining count the server allows of this type; -1 when unknown.
    int stockRemain() const { return m_product.stock_remain; }
    void setStockRemain(int remain) { m_product.stock_remain = remain; }
    // 0: the plain face, 1: the picture.
    int face() const;

public Q_SLOTS:
    void onChecked(bool checked);
    // The card picture's download finished.
    void onIconDownloaded(bool success, std::string url, std::string content);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onPicture(const QImage& image);

    PurchaseProduct m_product;
    QStackedWidget* m_faces = nullptr;
    QLabel* m_plainMark = nullptr;
    QLabel* m_pictureMark = nullptr;
    DevicePackageItemBackgroundWidget* m_picture = nullptr;
};

class VipPackageItem : public CheckableItem {
    Q_OBJECT
public:
    VipPackageItem(PurchasePackage package, QWidget* parent = nullptr);

    const PurchasePackage& package() const { return m_package; }
    void setPromptText(const std::string& text);

    // "<name>36 Hours" or "<name>30 Days".
    static QString nameText(const PurchasePackage& package);
    // "0.9Yuan/Day", or the redeem code's validity; empty without a price.
    static QString hintText(const PurchasePackage& package);
    // "￥99.9": the original price in its shortest form; empty when there is
    // no original price above 0.
    static QString originText(const PurchasePackage& package);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PurchasePackage m_package;
    QLabel* m_preferential = nullptr;
};

// A device type's package cards, wrapping into rows, scrolled without bars.
class PackageItemList : public FlowScrollArea {
    Q_OBJECT
public:
    explicit PackageItemList(QWidget* parent = nullptr);

    // Replaces the cards; the flow layout and the scroll position are kept.
    void setPackages(int hSpacing, int vSpacing, const std::vector<PurchasePackage>& packages);
    const QList<VipPackageItem*>& cards() const { return m_cards; }

Q_SIGNALS:
    // Part of the list's interface for a host that follows card choices;
    // the page follows each card itself, so nothing emits it.
    void sigCheckItem(Payment::VipPackageItem* item);

private:
    QList<VipPackageItem*> m_cards;
};
}
