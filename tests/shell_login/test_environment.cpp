#include <gtest/gtest.h>

#include "AppInitialization.h"
#include "Translator.h"
#include "ViewResources.h"

namespace {
// The bundles, the global sheet and the catalogues in place, as start-up does.
class ShellLoginEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerViewResources();
        loadStyleSheet();
        Translator::installTranslators();
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment
    = ::testing::AddGlobalTestEnvironment(new ShellLoginEnvironment);
}
