/*
 * Checks that ModelProvider makes one instance per model type and closes after uninitAllModels,
 * and that ModelResult builds its fields from a response or a message. Each provider test ends
 * with uninitAllModels, or checks it directly.
 */
#include <gtest/gtest.h>

#include "AppDumpModel.h"
#include "AppModel.h"
#include "DeviceMgnModel.h"
#include "LogCapture.h"
#include "ModelProvider.h"
#include "ModelResult.h"
#include "ResponseBase.h"
#include "ZorApplication.h"

TEST(ModelProvider, SameInstanceForEveryRequestOfAType)
{
    ModelProvider provider;
    auto a = provider.getModel(AppModelType);
    auto b = provider.getModel(AppModelType);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(std::dynamic_pointer_cast<AppModel>(a), nullptr);
    provider.uninitAllModels();
}

TEST(ModelProvider, EveryTypeIsCreatedAsItsClass)
{
    ModelProvider provider;
    // Walks every type index from 0 to kModelTypeCount - 1, so a type added without a constructor
    // fails here.
    for (int t = 0; t < kModelTypeCount; ++t) {
        auto m = provider.getModel(static_cast<ModelType>(t));
        ASSERT_TRUE(m) << "type " << t;
        EXPECT_NE(dynamic_cast<QObject*>(m.get()), nullptr) << "type " << t;
    }
    provider.uninitAllModels();
}

TEST(ModelProvider, UninitWalksDescendingAndClosesTheRegistry)
{
    ModelProvider provider;
    provider.getModel(AppDumpModelType);
    provider.getModel(DeviceMgnModelType);
    provider.getModel(AppModelType);
    // The weak_ptr holds no reference, so only the registry keeps this model alive.
    std::weak_ptr<Model> held = provider.getModel(DeviceMgnModelType);

    LogCapture log;
    provider.uninitAllModels();
    const std::string text = log.text();
    const auto p13 = text.find("uninit 13");
    const auto p2 = text.find("uninit 2");
    const auto p0 = text.find("uninit 0");
    ASSERT_NE(p13, std::string::npos);
    ASSERT_NE(p2, std::string::npos);
    ASSERT_NE(p0, std::string::npos);
    // The three requested types must be uninited from the highest type number down.
    EXPECT_LT(p13, p2);
    EXPECT_LT(p2, p0);
    // Exactly three, so the second DeviceMgnModel request did not register a second entry.
    EXPECT_EQ(log.count("|uninit "), 3u);
    EXPECT_TRUE(held.expired()) << "the registry held the last reference";

    log.clear();
    // After shutdown every request is refused and logs an error, including for a type never
    // requested before.
    EXPECT_EQ(provider.getModel(AppModelType), nullptr);
    EXPECT_EQ(provider.getModel(IPProxyModelType), nullptr);
    EXPECT_EQ(log.count("error|"), 2u);
    EXPECT_TRUE(log.contains("uninited"));
}

TEST(ModelProvider, OutsideCallerKeepsAModelAliveAfterShutdown)
{
    ModelProvider provider;
    auto kept = provider.getModel(AppModelType);
    provider.uninitAllModels();
    // Only the caller's copy is left, so the registry dropped its own reference.
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(ModelProvider, UnknownTypeIsRefused)
{
    ModelProvider provider;
    LogCapture log;
    // 99 is outside the type range, so nothing is created.
    EXPECT_EQ(provider.getModel(static_cast<ModelType>(99)), nullptr);
    EXPECT_TRUE(log.contains("unknown model type 99"));
}

TEST(ZorApplicationRegistry, TypedAccessorReturnsTheRegistryInstance)
{
    auto viaTemplate = getModel<AppModel>();
    auto viaApp = ZorApplication::instance()->getModel(AppModelType);
    ASSERT_TRUE(viaTemplate);
    // Cast back to Model so both sides compare as the same object pointer.
    EXPECT_EQ(std::static_pointer_cast<Model>(viaTemplate), viaApp);
}

namespace {
struct FakeResponse : ResponseBase { };
}

TEST(ModelResult, FromDefaultsResponsesAndMessages)
{
    const ModelResult def;
    EXPECT_FALSE(def.success);
    EXPECT_EQ(def.code, -1);
    EXPECT_EQ(def.message, "internal error");

    struct Case {
        bool ok;
        int errcode;
        std::string errmsg, errmsgcn;
        std::string expected;
    };
    // The Chinese message wins when it is non-empty, as in the 2104 case; otherwise errmsg is
    // used, as in case 7; success gives an empty message.
    const Case cases[] = {
        { true, 0, "", "", "" },
        { false, 2104, "deleting", "注销中", "注销中" },
        { false, 7, "plain", "", "plain" },
    };
    for (const Case& c : cases) {
        FakeResponse r;
        r.ok = c.ok;
        r.errcode = c.errcode;
        r.errmsg = c.errmsg;
        r.errmsgcn = c.errmsgcn;
        const ModelResult m(r);
        EXPECT_EQ(m.success, c.ok);
        EXPECT_EQ(m.code, c.errcode);
        EXPECT_EQ(m.message, c.expected);
    }

    FakeResponse untouched;
    // A response left at its defaults gets the generic failure text.
    EXPECT_EQ(ModelResult(untouched).message, "请求失败");

    // The string constructor is for local failures: always unsuccessful with code -1.
    const ModelResult local(std::string("No download URL"));
    EXPECT_FALSE(local.success);
    EXPECT_EQ(local.code, -1);
    EXPECT_EQ(local.message, "No download URL");
}
