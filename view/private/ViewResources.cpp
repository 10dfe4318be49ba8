#include "ViewResources.h"

#include <QtGlobal>
#include <QtQml>

#include "MarqueeNewsViewModel.h"
#include "MessageCenterViewModel.h"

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

void registerQmlTypes()
{
    qmlRegisterType<MessageCenterViewModel>(kViewModelsUri, 1, 0, "MessageCenterViewModel");
    qmlRegisterType<MarqueeNewsViewModel>(kViewModelsUri, 1, 0, "MarqueeNewsViewModel");
}
