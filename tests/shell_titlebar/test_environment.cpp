// The view layer's bundles, the global sheet and the catalogues are in place
// before the first test, as start-up does.
#include <gtest/gtest.h>

#include "AppInitialization.h"
#include "Translator.h"
#include "ViewResources.h"

namespace {
class TitlebarEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerViewResources();
        registerQmlTypes();
        loadStyleSheet();
        Translator::installTranslators();
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment
    = ::testing::AddGlobalTestEnvironment(new TitlebarEnvironment);
}
