// Linked into the view and shell test binaries (as an object library, so that
// the registration below is always kept): before the first test, the view
// layer's bundles, QML types, global sheet, queued types and Chinese
// catalogues are in place, as start-up sets them up.
#include <gtest/gtest.h>

#include "AppInitialization.h"
#include "Translator.h"
#include "ViewResources.h"
#include "ZorEventBus.h"

namespace {

class ViewTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerViewResources();
        registerQmlTypes();
        loadStyleSheet();
        registerMetaTypes();
        Translator::installTranslators();
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment
    = ::testing::AddGlobalTestEnvironment(new ViewTestEnvironment);

}
