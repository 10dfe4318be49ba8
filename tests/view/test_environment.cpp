/*
 * Installs a global gtest environment that, once before any test, registers view resources and QML
 * types, loads the style sheet and installs translators.
 */
#include <gtest/gtest.h>

#include "AppInitialization.h"
#include "Translator.h"
#include "ViewResources.h"

namespace {
class ViewEnvironment : public ::testing::Environment {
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
    = ::testing::AddGlobalTestEnvironment(new ViewEnvironment);
}
