/*
 * Stores the open parameters at construction and hands sheet loading to a shared widget helper.
 */
#include "ZorBaseView.h"

#include "ViewHelpers.h"

ZorBaseView::ZorBaseView(QWidget* parent, OpenParams params)
    : QFrame(parent)
    , m_initParams(std::move(params))
{
}

ZorBaseView::~ZorBaseView() = default;

void ZorBaseView::loadStyleSheet(const QString& path)
{
    loadWidgetStyleSheet(this, path);
}
