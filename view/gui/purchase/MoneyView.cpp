/*
 * Lays out a price as three bottom-aligned plain-text columns in one row: prefix, currency sign
 * and amount. The labels are coloured through a color_style property that the style sheet selects
 * on. All price text passes through setPrice, which also hides the sign when there is no amount.
 * The cents forms first turn cents into text with PurchaseMoney.
 */
#include "MoneyView.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include "ViewHelpers.h"

namespace {

// One column of the row: the label at the bottom, raised by bottomSpace.
QWidget* column(QLabel* label, int bottomSpace, Qt::Alignment align, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* layout = newVBoxLayout();
    w->setLayout(layout);
    // The stretch above pushes the label to the bottom, and the spacing below lifts it by
    // bottomSpace pixels.
    layout->addStretch();
    label->setParent(w);
    layout->addWidget(label, 0, align);
    layout->addSpacing(bottomSpace);
    return w;
}

QLabel* plain(const QString& name, const QString& text)
{
    auto* l = new QLabel();
    l->setObjectName(name);
    // Plain text format means a price string is never read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

}

QString MoneyView::styleName(int colorStyle)
{
    // Any value other than Purple or Gray falls through to the white style; for example, 5 gives
    // "white_12_24".
    switch (colorStyle) {
    case Purple:
        return QStringLiteral("purple_12_24");
    case Gray:
        return QStringLiteral("gray_12_12");
    default:
        return QStringLiteral("white_12_24");
    }
}

MoneyView::MoneyView(std::string price, int colorStyle, QString prefix, QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_colorStyle(colorStyle)
    , m_prefix(std::move(prefix))
{
    loadStyleSheet(QStringLiteral(":/style/moneyview.qss"));
    auto* outer = newVBoxLayout();
    setLayout(outer);
    outer->addStretch();
    auto* row = newHBoxLayout();
    outer->addLayout(row);
    outer->addStretch();

    m_prefixLabel = plain(QStringLiteral("prefixLbl"), m_prefix);
    m_sign = plain(QStringLiteral("yangLbl"), QStringLiteral("\uFFE5"));
    m_amount = plain(QStringLiteral("totalValueLbl"), QString());
    m_prefixLabel->setVisible(!m_prefix.isEmpty());
    // The prefix and sign columns are raised 3 px relative to the amount, which sits on the row's
    // bottom edge.
    row->addWidget(column(m_prefixLabel, 3, {}, this));
    row->addWidget(column(m_sign, 3, {}, this));
    row->addSpacing(0);
    row->addWidget(column(m_amount, 0, Qt::AlignLeft | Qt::AlignBottom, this));
    row->addSpacing(0);

    const QString style = styleName(m_colorStyle);
    m_sign->setProperty("color_style", style);
    m_amount->setProperty("color_style", style);
    // The prefix always takes the gray style, whatever colorStyle is.
    m_prefixLabel->setProperty("color_style", styleName(Gray));
    setPrice(std::move(price));
    // Runs after the properties are set, so the sheet's property selectors apply to the labels as
    // built.
    polishRecursively(this);
}

MoneyView::MoneyView(std::optional<PurchaseMoney::Cents> cents, int colorStyle, QString prefix, QWidget* parent)
    : MoneyView(PurchaseMoney::text(cents), colorStyle, std::move(prefix), parent)
{
}

void MoneyView::setPrice(std::string price)
{
    m_price = std::move(price);
    m_amount->setText(QString::fromStdString(m_price));
    // No price, no sign: a missing amount is never shown as one.
    m_sign->setVisible(!m_price.empty());
}

void MoneyView::setCents(std::optional<PurchaseMoney::Cents> cents)
{
    setPrice(PurchaseMoney::text(cents));
}
