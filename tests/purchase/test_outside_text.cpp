// Texts from the server shown by the purchase widgets (product and package
// cards, coupon cards, the coupon reminder's rows, the renewal picker's rows)
// are shown as written: markup in them is never read, so a picture, a link
// or a style sheet in a name does nothing.
#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include "CouponListView.h"
#include "CouponPromptListView.h"
#include "PaymentCards.h"
#include "PaymentRenewalDeviceGroupList.h"

namespace {

// Each a different way markup could reach the screen.
const QString kHostile[] = {
    QStringLiteral("<img src=\"/tmp/taldrix-outside.png\">"),
    QStringLiteral("<a href=\"file:///etc/passwd\">open</a>"),
    QStringLiteral("<style>*{background:url(/tmp/x.png)}</style>x"),
};

// The label named name under root shows text exactly, as plain text.
void expectPlain(QWidget* root, const char* name, const QString& text)
{
    const auto labels = root->findChildren<QLabel*>(QString::fromLatin1(name));
    ASSERT_FALSE(labels.isEmpty()) << name;
    bool found = false;
    for (QLabel* l : labels) {
        if (l->text() != text)
            continue;
        found = true;
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_TRUE(found) << name << " does not show " << text.toStdString();
}

struct Site {
    const char* name;
    std::function<void(const QString& text)> check;
};

}

TEST(PurchaseOutsideText, ServerTextsAreShownAsPlainText)
{
    const std::vector<Site> sites = {
        { "device-type card name and description",
          [](const QString& t) {
              PurchaseProduct p;
              p.name = t.toStdString();
              p.desc = t.toStdString() + "!";
              Payment::DevicePackageItem card(p);
              expectPlain(&card, "packagename", t);
              expectPlain(&card, "description", t + "!");
          } },
        { "package card name and prompt",
          [](const QString& t) {
              PurchasePackage p;
              p.name = t.toStdString();
              p.preferential_prompt = t.toStdString();
              Payment::VipPackageItem card(p);
              card.setPromptText(t.toStdString() + "?");
              expectPlain(&card, "packagename", Payment::VipPackageItem::nameText(p));
              expectPlain(&card, "preferential", t + "?");
          } },
        { "coupon card name and hint",
          [](const QString& t) {
              CouponItemData d;
              d.enable = true;
              d.name = t;
              d.hint = t + "#";
              CouponItem card(d);
              expectPlain(&card, "nameLbl", t);
              expectPlain(&card, "hintLbl", t + "#");
          } },
        { "coupon reminder row",
          [](const QString& t) {
              CommonDataType::Coupon c;
              c.name = t.toStdString();
              c.hint = t.toStdString() + "#";
              c.value = t.toStdString() + "$";
              CouponPromptListView list;
              list.setCoupons({ c });
              expectPlain(&list, "nameLbl", t);
              expectPlain(&list, "hintLbl", t + "#");
              expectPlain(&list, "priceLbl", t + "$");
          } },
        { "renewal picker row",
          [](const QString& t) {
              PaymentRenewalDeviceItemInfo info;
              info.id = QStringLiteral("d1");
              info.name = t;
              PaymentRenewalDeviceItem row(info);
              expectPlain(&row, "nameLbl", t);
          } },
    };
    for (const Site& site : sites)
        for (const QString& text : kHostile) {
            SCOPED_TRACE(std::string(site.name) + ": " + text.toStdString());
            site.check(text);
        }
}
