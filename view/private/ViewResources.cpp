#include "ViewResources.h"

#include <QtGlobal>

#include "QuickViews.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void initViewBundles()
{
    Q_INIT_RESOURCE(style);
    Q_INIT_RESOURCE(files);
    Q_INIT_RESOURCE(qml);
}

void registerViewResources()
{
    initViewBundles();
}

bool registerQmlTypes()
{
    return QuickViews::load();
}
