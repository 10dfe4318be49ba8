#pragma once
#include <functional>
#include <map>
#include <vector>

#include <QPointer>

#include "ZorViewManager.h"

class ZorViewManagerImpl : public ZorViewManager {
public:
    using Factory = std::function<QWidget*(const OpenParams& params, QWidget* parent)>;

    ZorViewManagerImpl();
    ~ZorViewManagerImpl() override;

    void Route(int viewType, OpenParams params, int parentType, bool modal) override;
    void closeAllViews() override;
    void setAllViewsVisible(bool visible) override;

    // How a view type is made; windows that are not built yet have no factory.
    void registerFactory(int viewType, Factory factory);
    // The first open window of a type, or null.
    QWidget* findView(int viewType) const;
    std::vector<QWidget*> openViews() const;

private:
    struct Entry {
        int type;
        QPointer<QWidget> widget;
    };
    void prune();

    std::map<int, Factory> m_factories;
    std::vector<Entry> m_views;
};
