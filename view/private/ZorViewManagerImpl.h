#pragma once
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ZorViewManager.h"

class ZorBaseWindow;

// The view manager. Its registry lists (view type, window) in the order the
// windows were opened; it does not own them: every window deletes itself on
// close, and its destruction removes its entry (onViewDestroy).
class ZorViewManagerImpl : public ZorViewManager {
    Q_OBJECT
public:
    using Factory = std::function<ZorBaseWindow*(const OpenParams& params)>;

    ZorViewManagerImpl();
    ~ZorViewManagerImpl() override;

    void Route(int viewType, OpenParams params, QWidget* parent, bool modal) override;
    void Route(int viewType, OpenParams params, int parentViewType, bool modal) override;
    void closeAllViews() override;
    void setAllViewsVisible(bool visible) override;

    // The window of the first registry entry of that type, or null.
    QWidget* findView(int viewType) const;
    std::vector<QWidget*> openViews() const override;
    // The registry itself: (view type, window) in opening order.
    const std::vector<std::pair<int, QWidget*>>& registry() const { return m_views; }

    // Makes the windows of a known view type with this factory instead of the
    // built-in class (a window class that is not built yet, or a stand-in);
    // an empty factory brings the built-in class back.
    void registerFactory(int viewType, Factory factory);

public slots:
    void onViewDestroy(QObject* p);

private:
    ZorBaseWindow* createView(int viewType, const OpenParams& params);
    // The window a new window without a parent opens over, or null.
    QWidget* anchorFor(int viewType, QWidget* window) const;

    std::vector<std::pair<int, QWidget*>> m_views;
    std::map<int, Factory> m_factories;
};
