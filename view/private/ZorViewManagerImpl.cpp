#include "ZorViewManagerImpl.h"

#include <algorithm>

#include <QWidget>

#include "LoginWindow.h"
#include "Log.h"
#include "MainWindow.h"

ZorViewManagerImpl::ZorViewManagerImpl()
{
    registerFactory(6, [](const OpenParams&, QWidget* parent) { return new LoginWindow(parent); });
    registerFactory(7, [](const OpenParams&, QWidget* parent) { return new MainWindow(parent); });
}

ZorViewManagerImpl::~ZorViewManagerImpl()
{
    closeAllViews();
}

void ZorViewManagerImpl::registerFactory(int viewType, Factory factory)
{
    m_factories[viewType] = std::move(factory);
}

void ZorViewManagerImpl::prune()
{
    m_views.erase(std::remove_if(m_views.begin(), m_views.end(),
                                 [](const Entry& e) { return e.widget.isNull(); }),
                  m_views.end());
}

QWidget* ZorViewManagerImpl::findView(int viewType) const
{
    for (const Entry& e : m_views) {
        if (e.type == viewType && e.widget)
            return e.widget;
    }
    return nullptr;
}

std::vector<QWidget*> ZorViewManagerImpl::openViews() const
{
    std::vector<QWidget*> out;
    for (const Entry& e : m_views) {
        if (e.widget)
            out.push_back(e.widget);
    }
    return out;
}

void ZorViewManagerImpl::Route(int viewType, OpenParams params, int parentType, bool modal)
{
    LOG_INFO("route to {}, parent {}", viewType, parentType);
    prune();
    QWidget* parent = parentType != 0 ? findView(parentType) : nullptr;
    auto it = m_factories.find(viewType);
    if (it == m_factories.end()) {
        LOG_WARN("no window for view type {}", viewType);
        return;
    }
    QWidget* widget = it->second(params, parent);
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_DeleteOnClose);
    if (modal)
        widget->setWindowModality(Qt::ApplicationModal);
    m_views.push_back({ viewType, widget });
    widget->show();
    LOG_INFO("view {} shown", viewType);
}

void ZorViewManagerImpl::closeAllViews()
{
    std::vector<Entry> views;
    views.swap(m_views);
    for (Entry& e : views)
        delete e.widget.data();
}

void ZorViewManagerImpl::setAllViewsVisible(bool visible)
{
    prune();
    for (const Entry& e : m_views)
        e.widget->setVisible(visible);
}
