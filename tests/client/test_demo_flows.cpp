// The stand-in program's demo account end to end, through the real client's
// windows as a person uses them with scripts/run-local: buying a device on
// the purchase tab (the stand-in pays the order a few seconds after its QR
// code shows) and redeeming a demo code in the redeem centre both end with
// one more device on the device page; ADB debugging started from the device
// page's bar connects the demo devices through the stand-in's proxy client
// and the real adb.
#include <memory>

#include <gtest/gtest.h>

#include "Processes.h"

using namespace ClientTest;

namespace {

struct DemoFlow {
    const char* name;
    const char* script;
    const char* fact; // the driver's line when the device page counted the new device
};

void PrintTo(const DemoFlow& f, std::ostream* os) { *os << f.name; }

class ClientDemoFlow : public ::testing::TestWithParam<DemoFlow> { };

TEST_P(ClientDemoFlow, EndsWithOneMoreDeviceOnTheDevicePage)
{
    const DemoFlow& flow = GetParam();
    const QString phone = QStringLiteral("13912345679");
    StandInProgram standin;
    auto client = std::make_unique<ClientProgram>(freshDir("client"));
    ASSERT_TRUE(standin.start(freshDir("standin"), client->settingsFile())) << standin.err().constData();
    ASSERT_TRUE(client->start(standin.caFile, flow.script, phone));
    const QString code = standin.waitForSmsCode(phone, 0, 60000);
    ASSERT_FALSE(code.isEmpty()) << standin.out().constData();
    ASSERT_TRUE(client->giveCode(code));

    ASSERT_TRUE(client->waitForDriverLine("result", 120000)) << client->driverLines().join('\n').toStdString();
    EXPECT_EQ(client->driverLine("result"), "result ok") << client->driverLines().join('\n').toStdString();
    EXPECT_FALSE(client->driverLine(flow.fact).isEmpty()) << client->driverLines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Demo, ClientDemoFlow,
                         ::testing::Values(DemoFlow { "BuyADevice", "payment-buy", "fact bought " },
                                           DemoFlow { "RedeemACode", "redeem-new", "fact redeemed " }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClientDemoAdb, StartingDebuggingConnectsEveryOwnDevice)
{
    PrivateAdbServer adbServer;
    const QString phone = QStringLiteral("13912345670");
    StandInProgram standin;
    auto client = std::make_unique<ClientProgram>(freshDir("client"));
    ASSERT_TRUE(standin.start(freshDir("standin"), client->settingsFile())) << standin.err().constData();
    ASSERT_TRUE(client->start(standin.caFile, "adb-debug", phone));
    const QString code = standin.waitForSmsCode(phone, 0, 60000);
    ASSERT_FALSE(code.isEmpty()) << standin.out().constData();
    ASSERT_TRUE(client->giveCode(code));

    const auto lines = [&] { return client->driverLines().join('\n').toStdString(); };
    ASSERT_TRUE(client->waitForDriverLine("result", 120000)) << lines();
    EXPECT_EQ(client->driverLine("result"), "result ok") << lines();
    EXPECT_EQ(client->driverLine("fact adb-failures"), "fact adb-failures 0") << lines();
    EXPECT_FALSE(client->driverLine("fact adb-results ").isEmpty()) << lines();
}

}
