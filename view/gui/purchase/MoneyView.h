#pragma once
// A price label of the purchase pages: an optional prefix, the currency sign
// and the amount, in one of three colour styles.
#include <optional>
#include <string>

#include <QString>

#include "PurchaseMoney.h"
#include "ZorBaseView.h"

class QLabel;

class MoneyView : public ZorBaseView {
    Q_OBJECT
    Q_PROPERTY(QString price READ priceText WRITE setPriceText)
public:
    enum ColorStyle { White = 0, Purple = 1, Gray = 2 };

    // price is shown as given (callers format it); an empty price shows
    // neither the sign nor an amount.
    MoneyView(std::string price, int colorStyle, QString prefix, QWidget* parent = nullptr);
    // The amount in cents, with two decimals; none (missing or negative)
    // shows no price.
    MoneyView(std::optional<PurchaseMoney::Cents> cents, int colorStyle, QString prefix, QWidget* parent = nullptr);

    std::string price() const { return m_price; }
    void setPrice(std::string price);
    void setCents(std::optional<PurchaseMoney::Cents> cents);

    QString priceText() const { return QString::fromStdString(m_price); }
    void setPriceText(const QString& price) { setPrice(price.toStdString()); }

    // The name of a colour style as the sheet selects on it.
    static QString styleName(int colorStyle);

private:
    QLabel* m_sign = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_prefixLabel = nullptr;
    std::string m_price;
    const int m_colorStyle;
    const QString m_prefix;
};
