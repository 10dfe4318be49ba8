/*
 * Shows an amount as three bottom-aligned labels: an optional prefix, the currency sign and the
 * value. The colour style is set as a label property, and the style sheet matches on it.
 */
#include "IpAgentMoneyView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVariant>

#include "ViewHelpers.h"

IpAgentMoneyView::IpAgentMoneyView(const QString& price, int colorStyle, const QString& prefix, QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* layout = newHBoxLayout();
    setLayout(layout);
    // Only 0 selects white; every other value gives purple.
    const QString style = colorStyle == 0 ? QStringLiteral("white_12_24") : QStringLiteral("purple_12_24");
    m_prefix = new QLabel(prefix, this);
    m_prefix->setObjectName(QStringLiteral("prefixLbl"));
    m_prefix->setProperty("color_style", QStringLiteral("gray_12_12"));
    // An empty prefix hides its label, so the sign sits at the left edge.
    m_prefix->setVisible(!prefix.isEmpty());
    m_sign = new QLabel(QStringLiteral("\uFFE5"), this);
    m_sign->setObjectName(QStringLiteral("yangLbl"));
    m_sign->setProperty("color_style", style);
    m_value = new QLabel(price, this);
    m_value->setObjectName(QStringLiteral("totalValueLbl"));
    m_value->setProperty("color_style", style);
    // Plain text keeps a price or prefix that holds markup from being drawn as rich text.
    for (QLabel* l : { m_prefix, m_sign, m_value })
        l->setTextFormat(Qt::PlainText);
    layout->addWidget(m_prefix, 0, Qt::AlignBottom);
    layout->addWidget(m_sign, 0, Qt::AlignBottom);
    layout->addWidget(m_value, 0, Qt::AlignBottom);
}

void IpAgentMoneyView::setPrice(const QString& price)
{
    m_value->setText(price);
}

// Returns the label's current text, as set by the constructor or the last setPrice.
QString IpAgentMoneyView::price() const
{
    return m_value->text();
}
