#pragma once
// An amount of money on the IP-proxy page: a prefix, the currency sign and
// the amount, each a label the page's sheet styles by object name.
#include <QString>
#include <QWidget>

class QLabel;

class IpAgentMoneyView : public QWidget {
    Q_OBJECT
public:
    // colorStyle 0: white (on a picture), 1: purple; the prefix is grey.
    IpAgentMoneyView(const QString& price, int colorStyle, const QString& prefix, QWidget* parent = nullptr);

    void setPrice(const QString& price);
    QString price() const;

private:
    QLabel* m_prefix = nullptr;
    QLabel* m_sign = nullptr;
    QLabel* m_value = nullptr;
};
