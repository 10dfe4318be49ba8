/*
 * Purchase page whose reloadPage records the last tab and counts the calls.
 */
#include "PaymentView.h"

namespace Payment {

PaymentView::PaymentView(OpenParams params, QWidget* parent)
    : ZorBaseView(parent, std::move(params))
{
}

PaymentView::~PaymentView() = default;

void PaymentView::reloadPage(int tab)
{
    m_lastReloadTab = tab;
    ++m_reloadCount;
}

}
