/*
 * Opens windows by view type and keeps the open ones in m_views, a list of type and widget pairs
 * in opening order. Route checks whether the type allows another instance, then builds the window
 * through a registered factory or the default view factory. It registers, parents, places and
 * shows the window. Each window deletes itself on close, and its destroyed signal removes its
 * entry, so the list keeps up with the windows that are deleted.
 */
#include "ZorViewManagerImpl.h"

#include <QApplication>
#include <QWidget>

#include "Log.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "WindowPlacement.h"
#include "ZorBaseWindow.h"

namespace {
constexpr const char* kRoute = "ZorViewManagerImpl::Route";
constexpr const char* kViewDestroy = "ZorViewManagerImpl::onViewDestroy";
}

ZorViewManagerImpl::ZorViewManagerImpl() = default;

ZorViewManagerImpl::~ZorViewManagerImpl()
{
    closeAllViews();
}

void ZorViewManagerImpl::registerFactory(int viewType, Factory factory)
{
    // A null factory removes the override, and the type falls back to createViewWindow.
    if (factory)
        m_factories[viewType] = std::move(factory);
    else
        m_factories.erase(viewType);
}

ZorBaseWindow* ZorViewManagerImpl::createView(int viewType, const OpenParams& params)
{
    // A registered factory takes precedence over createViewWindow for its type.
    auto it = m_factories.find(viewType);
    if (it != m_factories.end())
        return it->second(params);
    return createViewWindow(viewType, params);
}

QWidget* ZorViewManagerImpl::findView(int viewType) const
{
    // The first match in opening order is returned, so with several windows of one type the oldest
    // comes back.
    for (const auto& entry : m_views) {
        if (entry.first == viewType)
            return entry.second;
    }
    return nullptr;
}

std::vector<QWidget*> ZorViewManagerImpl::openViews() const
{
    std::vector<QWidget*> out;
    out.reserve(m_views.size());
    for (const auto& entry : m_views)
        out.push_back(entry.second);
    return out;
}

void ZorViewManagerImpl::Route(int viewType, OpenParams params, int parentViewType, bool modal)
{
    LOG_AS(kRoute, spdlog::level::info, "route to {}, parent {}", viewType, parentViewType);
    // With 0, or a parent type that is not open, the parent is null and the window opens on its
    // own.
    QWidget* parent = parentViewType != 0 ? findView(parentViewType) : nullptr;
    Route(viewType, params, parent, modal);
}

void ZorViewManagerImpl::Route(int viewType, OpenParams params, QWidget* parent, bool modal)
{
    LOG_AS(kRoute, spdlog::level::info, "route to {}", viewType);
    // Every key is logged at trace level; for exchange_codes only the length of the value is
    // logged.
    for (const auto& [key, value] : params) {
        // The redeem codes of a paid order are secrets: their length only.
        if (key == "exchange_codes")
            LOG_AS(kRoute, spdlog::level::trace, "initParams key={}, length={}", key, value.size());
        else
            LOG_AS(kRoute, spdlog::level::trace, "initParams key={}, value={}", key, value);
    }

    const ViewType::Instances instances = ViewType::instancesOf(viewType);
    // For a single-instance type the existing window is brought up instead of a second one.
    // Unknown types skip this step and are rejected below.
    if (ViewType::isKnown(viewType) && instances == ViewType::Instances::Single) {
        if (QWidget* existing = findView(viewType)) {
            LOG_AS(kRoute, spdlog::level::info, "createView {} existing, bring up", viewType);
            // Replaces the whole state: a minimised or maximised window comes back normal.
            existing->setWindowState(Qt::WindowActive);
            existing->activateWindow();
            existing->show();
            LOG_AS(kRoute, spdlog::level::info, "view {} shown", viewType);
            return;
        }
    }
    // One window per parent: a different parent may still get its own. The match uses the parent
    // widget, which setParent below assigns.
    if (parent && instances == ViewType::Instances::PerParent) {
        for (const auto& entry : m_views) {
            if (entry.first != viewType || !entry.second)
                continue;
            if (qobject_cast<ZorBaseWindow*>(entry.second->parentWidget()) == parent) {
                LOG_AS(kRoute, spdlog::level::info, "createView {} existing one of same parent", viewType);
                return;
            }
        }
    }

    if (!ViewType::isKnown(viewType)) {
        LOG_AS(kRoute, spdlog::level::err, "unknown type {}", viewType);
        return;
    }
    // Null when this build has no class for the type; nothing is registered then.
    ZorBaseWindow* window = createView(viewType, params);
    if (!window) {
        LOG_AS(kRoute, spdlog::level::warn, "no window class for view type {} ({}) in this build",
               viewType, ViewType::viewClassName(viewType));
        return;
    }

    // The window is registered and connected before it is reparented or shown, so any later
    // deletion removes its entry.
    m_views.emplace_back(viewType, window);
    connect(window, &QObject::destroyed, this, &ZorViewManagerImpl::onViewDestroy);
    if (parent) {
        // Keeps its own window flags: still a separate window, now owned by the parent.
        window->setParent(parent, window->windowFlags());
        // Modality is applied only with a parent; WindowModal blocks only the parent's window
        // chain.
        if (modal)
            window->setWindowModality(Qt::WindowModal);
    }
    // Closing the window deletes it, which emits destroyed and reaches onViewDestroy.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Placement runs before show, as placeOver requires.
    WindowPlacement::placeOver(window, parent ? parent : anchorFor(viewType, window));
    window->show();
    LOG_AS(kRoute, spdlog::level::info, "view {} shown", viewType);
}

QWidget* ZorViewManagerImpl::anchorFor(int viewType, QWidget* window) const
{
    // The two home windows stand on their own, centred on the screen.
    if (viewType == ViewType::Main || viewType == ViewType::Login)
        return nullptr;
    // The window the user worked in (a device window opening its tools),
    // when it is one of ours; else the main window.
    QWidget* active = QApplication::activeWindow();
    // The active window serves as anchor only when it is registered here and is not the new window
    // itself.
    for (const auto& entry : m_views) {
        if (entry.second == active && active != window)
            return active;
    }
    // This is null when no main window is open; placeOver then centres the window on the primary
    // screen.
    return findView(ViewType::Main);
}

void ZorViewManagerImpl::closeAllViews()
{
    // Each deletion removes its entry (and those of child windows) through
    // onViewDestroy, so always take the first one that is left.
    const size_t count = m_views.size();
    // The loop is bounded by the starting count. Deleting a parent also removes its child windows'
    // entries, so it may end sooner when the list empties.
    for (size_t i = 0; i < count && !m_views.empty(); ++i) {
        QWidget* window = m_views.front().second;
        delete window;
        // Never delete twice should a window have left without telling us.
        if (!m_views.empty() && m_views.front().second == window)
            m_views.erase(m_views.begin());
    }
}

void ZorViewManagerImpl::setAllViewsVisible(bool visible)
{
    for (size_t i = 0; i < m_views.size(); ++i) {
        QWidget* window = m_views[i].second;
        if (visible)
            window->show();
        else
            window->hide();
    }
}

// destroyed is emitted from QObject's destructor, so only the address is compared and nothing is
// called on the object.
void ZorViewManagerImpl::onViewDestroy(QObject* p)
{
    if (!p)
        return;
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (static_cast<QObject*>(it->second) == p) {
            LOG_AS(kViewDestroy, spdlog::level::info, "view destroy {}", it->first);
            m_views.erase(it);
            return;
        }
    }
    LOG_AS(kViewDestroy, spdlog::level::err, "an unknown view destroy");
}
