// Linked into the view and shell test binaries (as an object library, so that
// the registration below is always kept): before the first test, the view
// layer's bundles, QML types, global sheet, queued types and Chinese
// catalogues are in place, as start-up sets them up.
#include <gtest/gtest.h>

#include "AppInitialization.h"
#include "Translator.h"
#include "ViewResources.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

namespace {

// Factories that a test put into the view manager usually hold that test's
// fixture; the next test of the binary must not route through them.
class FactoryReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        ZorApplication* app = ZorApplication::instance();
        if (!app)
            return;
        auto manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(app->viewManager());
        if (!manager)
            return;
        for (int type = ViewType::kFirst; type <= ViewType::kLast; ++type)
            manager->registerFactory(type, {});
    }
};

class ViewTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerViewResources();
        registerQmlTypes();
        loadStyleSheet();
        registerMetaTypes();
        Translator::installTranslators();
        ::testing::UnitTest::GetInstance()->listeners().Append(new FactoryReset);
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment
    = ::testing::AddGlobalTestEnvironment(new ViewTestEnvironment);

}
