#include "ViewResources.h"

#include <QtGlobal>

static void initStyleBundle()
{
    Q_INIT_RESOURCE(style);
}

void registerViewResources()
{
    initStyleBundle();
}

void registerQmlTypes() { }
