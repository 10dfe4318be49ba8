// The stand-in's redeem service through the client's request layer: codes
// judged one by one, partial batches, new devices in the account and on the
// push socket, renewals that move the expiry, and the paged history.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "LogCapture.h"
#include "RedeemFixture.h"

using nlohmann::json;

namespace {
// The scripted-fault test counts requests to this path, so it must be the route the client posts
// new-device redemptions to.
const std::string kNewDevicesPath = "/api/v2/doruvidivaz/exchange/new-devices";

// Builds one owned device row; SetUp gives lifetimes as multiples of 86400, one day in seconds.
StandIn::DeviceRow row(std::string id, std::string name, long long expiresIn)
{
    StandIn::DeviceRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.expiresIn = expiresIn;
    return r;
}

// Returns the "expire_time" of the record whose "id" matches, 0 if that record lacks the field,
// and -1 if no record has the id, so a missing device never passes for a zero expiry.
long long expiryOf(const json& records, const std::string& id)
{
    for (const auto& d : records)
        if (d.value("id", "") == id)
            return d.value("expire_time", 0LL);
    return -1;
}
}

class RedeemStandIn : public RedeemFixture {
protected:
    // Every test starts from the same eight codes and two owned devices: dev-a with five days left
    // and dev-b with one.
    void SetUp() override
    {
        RedeemFixture::SetUp();
        Code used = newCode("USED-0001");
        used.used = true;
        Code expired = newCode("EXPIRED-0001");
        // Set a minute in the past, so the code has already run out whenever a test uses it.
        expired.expiresAt = nowSeconds() - 60;
        // The tests fix the numbers: NEW-PRO-1 makes seven-day pro devices, REN-STD-2 adds 10 days
        // and REN-STD-1 adds 30 (together they add 40), and NEW-STD-1 is recorded with 30 days.
        redeems.setCodes({ newCode("NEW-STD-1"), newCode("NEW-STD-2"), newCode("NEW-PRO-1", 7, "pro"), used,
                           expired, renewalCode("REN-STD-1"), renewalCode("REN-STD-2", 10),
                           renewalCode("REN-PRO-1", 30, "pro") });
        world.setOwn({ row("dev-a", "Alpha", 5 * 86400), row("dev-b", "Beta", 86400) });
    }

    ExchangeNewDevicesResp redeemNew(std::vector<std::string> codes, std::vector<std::string> regions = { "cn-east" })
    {
        return call<ExchangeNewDevicesResp>(
            [&](auto cb) { CommonRequest().exchangeNewDevices(codes, regions, cb); });
    }

    ExchangeRenealDevicesResp renew(std::vector<std::string> codes, std::vector<std::string> ids,
                                    std::string type = "standard")
    {
        // merged is true exactly when one device is named; then every code's days go to that
        // device, while with several ids code i is paired with device i.
        const bool merged = ids.size() == 1;
        return call<ExchangeRenealDevicesResp>(
            [&](auto cb) { CommonRequest().exchangeRenealDevices(codes, ids, type, merged, cb); });
    }
};

TEST_F(RedeemStandIn, JudgesEveryCodeOfANewDeviceBatch)
{
    struct Case {
        const char* name;
        std::vector<std::string> codes;
        bool ok;
        std::vector<std::string> invalid;
        size_t added;
    };
    const std::vector<Case> cases = {
        { "all good", { "NEW-STD-1", "NEW-STD-2" }, true, {}, 2 },
        { "now used", { "NEW-STD-1" }, false, { "NEW-STD-1" }, 0 },
        { "used, expired, unknown, malformed, renewal code",
          { "USED-0001", "EXPIRED-0001", "NOPE-0000", "bad code", "REN-STD-1" }, false,
          { "USED-0001", "EXPIRED-0001", "NOPE-0000", "bad code", "REN-STD-1" }, 0 },
        { "partial: one good among bad ones", { "NOPE-0000", "NEW-PRO-1", "USED-0001" }, true,
          { "NOPE-0000", "USED-0001" }, 1 },
    };
    // The cases share state and run in order: "now used" fails because "all good" consumed
    // NEW-STD-1, and the count goes 2, 4, 4, 4, 5.
    size_t devices = 2;
    for (const auto& c : cases) {
        const auto resp = redeemNew(c.codes);
        EXPECT_EQ(resp.ok, c.ok) << c.name;
        EXPECT_EQ(resp.invalid_codes, c.invalid) << c.name;
        // The partial case is ok with one good code; only a batch with no good code carries
        // kAllInvalid.
        if (c.ok)
            EXPECT_FALSE(resp.msg.empty()) << c.name;
        else
            EXPECT_EQ(resp.errcode, Service::kAllInvalid) << c.name;
        devices += c.added;
        EXPECT_EQ(world.ownRecords().size(), devices) << c.name;
    }
    // The new devices carry the code's type and the first region asked for.
    const json own = world.ownRecords();
    // The last record comes from the partial case, so it is NEW-PRO-1's pro device, expiring about
    // now + 7 × 86400 = now + 604800 seconds, within a minute.
    EXPECT_EQ(own.back().value("mobile_type", ""), "pro");
    EXPECT_EQ(own.back().value("region", ""), "cn-east");
    EXPECT_NEAR(own.back().value("expire_time", 0LL), nowSeconds() + 7 * 86400, 60);
}

TEST_F(RedeemStandIn, ACodeTwiceInOneBatchCountsOnce)
{
    LogCapture log;
    const auto resp = redeemNew({ "NEW-STD-1", "NEW-STD-1" });
    // "NEW-STD" matches any part of the code text, so no copy of the code may reach the client's
    // log.
    EXPECT_FALSE(log.contains("NEW-STD")) << "codes reached the client's log";
    EXPECT_TRUE(resp.ok);
    // The second copy is reported invalid and only one device is added, so the count goes from 2
    // to 3.
    EXPECT_EQ(resp.invalid_codes, std::vector<std::string>({ "NEW-STD-1" }));
    EXPECT_EQ(world.ownRecords().size(), 3u);
}

TEST_F(RedeemStandIn, ABatchIsOfOneMobileType)
{
    // The standard code, listed first, is redeemed; the pro code is reported invalid and left
    // unredeemed.
    const auto resp = redeemNew({ "NEW-STD-1", "NEW-PRO-1" });
    EXPECT_TRUE(resp.ok);
    EXPECT_EQ(resp.invalid_codes, std::vector<std::string>({ "NEW-PRO-1" }));
    EXPECT_FALSE(redeems.code("NEW-PRO-1")->used);
}

TEST_F(RedeemStandIn, NewDevicesReachTheDeviceList)
{
    // Reloading first lets the client know the two existing devices, so the third one named in the
    // push is new to it; the channel opens before the redemption that triggers the push.
    ASSERT_TRUE(reload().result.success);
    openPushChannel();
    const auto resp = redeemNew({ "NEW-STD-1" });
    ASSERT_TRUE(resp.ok);
    // The "new_devices" push names a device the client does not know, so it
    // reloads the list.
    EXPECT_TRUE(TestEnv::waitFor([&] { return devices->ownDevices().size() == 3; }, 15000));
    signOut();
}

TEST_F(RedeemStandIn, RenewalsMoveTheExpiry)
{
    ASSERT_TRUE(reload().result.success);
    openPushChannel();
    const long long before = expiryOf(world.ownRecords(), "dev-a");

    // One device: every code adds its days to it.
    auto resp = renew({ "REN-STD-1", "REN-STD-2" }, { "dev-a" });
    ASSERT_TRUE(resp.ok) << resp.errmsg;
    EXPECT_TRUE(resp.invalid_codes.empty());
    // REN-STD-1 and REN-STD-2 add 30 + 10 days, so the expiry moves by 40 × 86400 = 3,456,000
    // seconds.
    EXPECT_EQ(expiryOf(world.ownRecords(), "dev-a"), before + 40 * 86400);
    // The "device_info" push carries the new expiry to the client.
    EXPECT_TRUE(TestEnv::waitFor(
        [&] {
            // Stays false while dev-a is missing from the client's list or still shows its old
            // expiry, so the wait polls until the push has been applied.
            for (const auto& d : devices->ownDevices())
                if (d.id == "dev-a")
                    return static_cast<long long>(d.expire_time) == before + 40 * 86400;
            return false;
        },
        15000));
    signOut();
}

TEST_F(RedeemStandIn, RenewalFailuresAndPartialBatches)
{
    const long long beta = expiryOf(world.ownRecords(), "dev-b");
    // Code i renews device i; the wrong type and a new-device code fail.
    EXPECT_FALSE(renew({}, {}).ok); // nothing chosen
    // REN-PRO-1 does not match the standard type asked for, so it fails on dev-a; REN-STD-1 still
    // adds its 30 days to dev-b.
    auto resp = renew({ "REN-PRO-1", "REN-STD-1" }, { "dev-a", "dev-b" });
    EXPECT_TRUE(resp.ok);
    EXPECT_EQ(resp.invalid_codes, std::vector<std::string>({ "REN-PRO-1" }));
    EXPECT_EQ(expiryOf(world.ownRecords(), "dev-b"), beta + 30 * 86400);

    // One code for two devices is refused as a whole with kCountMismatch, and the code stays
    // unused.
    resp = renew({ "REN-STD-2" }, { "dev-a", "dev-b" });
    EXPECT_FALSE(resp.ok);
    EXPECT_EQ(resp.errcode, Service::kCountMismatch);
    EXPECT_FALSE(redeems.code("REN-STD-2")->used);

    // Both codes are invalid here: NEW-STD-1 is a new-device code, and REN-STD-1 was spent by the
    // first renewal in this test.
    resp = renew({ "NEW-STD-1", "REN-STD-1" }, { "dev-a", "dev-b" });
    EXPECT_FALSE(resp.ok);
    EXPECT_EQ(resp.errcode, Service::kAllInvalid);
    EXPECT_EQ(resp.invalid_codes, std::vector<std::string>({ "NEW-STD-1", "REN-STD-1" }));

    resp = renew({ "REN-STD-2" }, { "not-mine" });
    EXPECT_FALSE(resp.ok);
    EXPECT_EQ(resp.errcode, Service::kUnknownDevice);
}

TEST_F(RedeemStandIn, HistoryPagesNewestFirst)
{
    // 45 prepared records plus this redemption make the total of 46, which pages of 20 split into
    // 20, 20, 6 and an empty fourth page.
    setHistory(45);
    ASSERT_TRUE(redeemNew({ "NEW-STD-1" }).ok);
    std::vector<size_t> sizes;
    std::vector<std::string> firstCodes;
    for (int page = 0; page < 4; ++page) {
        const auto resp = call<ExchangeRecordsResp>(
            [&](auto cb) { CommonRequest().exchangeRecords(page, 20, cb); });
        ASSERT_TRUE(resp.ok);
        EXPECT_EQ(resp.total, 46);
        sizes.push_back(resp.records.size());
        firstCodes.push_back(resp.records.empty() ? "" : resp.records.front().code);
    }
    EXPECT_EQ(sizes, std::vector<size_t>({ 20, 20, 6, 0 }));
    // Newest first: the redemption just made heads page 0, and page 1 starts with HIST-20.
    EXPECT_EQ(firstCodes[0], "NEW-STD-1");
    EXPECT_EQ(firstCodes[1], "HIST-20");

    const auto first = call<ExchangeRecordsResp>([&](auto cb) { CommonRequest().exchangeRecords(0, 20, cb); });
    EXPECT_EQ(first.records.front().exchange_type, "new");
    EXPECT_EQ(first.records.front().days, 30);
    EXPECT_EQ(first.records.front().device_name, world.ownRecords().back().value("name", ""));
}

TEST_F(RedeemStandIn, ScriptedFaults)
{
    // The scripted failure leaves the code unused, so the retry after succeed() can still redeem
    // it.
    redeems.fail(Service::Route::NewDevices, 500, 50000, "Server busy");
    auto resp = redeemNew({ "NEW-STD-1" });
    EXPECT_FALSE(resp.ok);
    EXPECT_EQ(resp.errmsg, "Server busy");
    EXPECT_FALSE(redeems.code("NEW-STD-1")->used);
    redeems.succeed(Service::Route::NewDevices);
    EXPECT_TRUE(redeemNew({ "NEW-STD-1" }).ok);
    // Both attempts reached the server, so the failure was answered by it rather than decided in
    // the client.
    EXPECT_EQ(server.requestsTo(kNewDevicesPath).size(), 2u);
}
