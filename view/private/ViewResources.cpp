#include "ViewResources.h"

#include <QtGlobal>
#include <QtQml>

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
    // Each QML view model adds its line here, in this form:
    //   qmlRegisterType<MessageCenterViewModel>(kViewModelsUri, 1, 0, "MessageCenterViewModel");
}
