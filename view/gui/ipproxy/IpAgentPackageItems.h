#pragma once
// The cards of the IP-proxy purchase view: a service card (picture, title,
// lowest price, rule) in a wrapping flow, and a package card (duration,
// price, price per hour or day) that toggles its checked look.
#include <string>
#include <vector>

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QSize>

#include "CheckableItem.h"
#include "IpAgentPurchaseRecords.h"
#include "PurchaseRecords.h"
#include "ZorBaseView.h"

class FlowScrollArea;
class MoneyView;
class QScrollArea;

namespace IpAgent {

// A card's painted background: the picture, with rounded corners when a
// radius is set.
class DevicePackageItemBackgroundWidget : public QLabel {
    Q_OBJECT
public:
    explicit DevicePackageItemBackgroundWidget(QWidget* parent = nullptr);
    void setBackgroundPixmap(const QPixmap& pixmap);
    void setRadius(int radius);
    const QPixmap& backgroundPixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
    int m_radius = 0;
};

// One IP-proxy service; a click checks it (it never unchecks itself).
class DevicePackageItem : public CheckableItem {
    Q_OBJECT
public:
    DevicePackageItem(IpAgentData::Service service, QWidget* parent = nullptr);
    const IpAgentData::Service& service() const { return m_service; }
    DevicePackageItemBackgroundWidget* background() const { return m_background; }

public Q_SLOTS:
    void onIconDownloaded(bool success, std::string url, std::string out_content);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    IpAgentData::Service m_service;
    DevicePackageItemBackgroundWidget* m_background = nullptr;
};

// One package; a click toggles it.
class IpAgentPackageItem : public CheckableItem {
    Q_OBJECT
public:
    IpAgentPackageItem(PurchasePackage package, QWidget* parent = nullptr);

    const PurchasePackage& package() const { return m_package; }
    void toggleChecked();
    void uncheck();
    void setChildrenChecked(bool checked);
    // The server's discount for the chosen devices: its type goes with the
    // order, its prompt is shown.
    void setDiscount(const CommonDataType::UserOrderDiscount& discount);
    void setPromptText(const QString& text);

    // "36 Hours" or "30 Days".
    static QString durationText(const PurchasePackage& package);
    // "￥1.0Yuan/Day", or the redeem code's validity.
    static QString hintText(const PurchasePackage& package);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPicture(bool checked);

    PurchasePackage m_package;
    QLabel* m_preferential = nullptr;
    QLabel* m_originPrice = nullptr;
    QLabel* m_price = nullptr;
    QLabel* m_hintTag = nullptr;
    QLabel* m_packageName = nullptr;
    QLabel* m_timeName = nullptr;
    DevicePackageItemBackgroundWidget* m_background = nullptr;
};

// The services as cards in a wrapping flow that scrolls by the wheel.
class FlowView : public ZorBaseView {
    Q_OBJECT
public:
    FlowView(int hSpacing, int vSpacing, QSize cardSize, QWidget* parent = nullptr);
    void setData(const std::vector<IpAgentData::Service>& services);
    const QList<DevicePackageItem*>& cards() const { return m_cards; }
    QScrollArea* scrollArea() const;

private:
    FlowScrollArea* m_flow = nullptr;
    QList<DevicePackageItem*> m_cards;
    int m_hSpacing;
    int m_vSpacing;
    QSize m_cardSize;
};

}
