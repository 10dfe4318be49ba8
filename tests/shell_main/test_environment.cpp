#include <gtest/gtest.h>

#include "AppInitialization.h"
#include "Translator.h"
#include "ViewResources.h"

namespace {
// The bundles, the global sheet and the catalogues, as start-up sets them up.
class ShellMainEnvironment : public ::testing::Environment {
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
    = ::testing::AddGlobalTestEnvironment(new ShellMainEnvironment);
}
