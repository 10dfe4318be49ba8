// The device model's lending ("accredit") and transfer operations against the
// local operator stand-in: what each sends, the records each hands back, the
// empty records of a failed answer (even when the error body carries data),
// transfer failures, and answers that arrive after the model is gone.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "DeviceMgnModel.h"
#include "JsonDump.h"
#include "OpsAnswer.h"
#include "StandInFixture.h"
#include "TestEnv.h"

using nlohmann::json;
using Params = std::multimap<std::string, std::string>;

namespace {

const std::string kApi = "/api/v2/doruvidivaz";

// ---- the records handed back, written as JSON to compare whole --------------

json dump(const CommonDataType::AccreditOrderRecord& r)
{
    return { { "id", r.id }, { "order_no", r.order_no }, { "create_time", r.create_time },
             { "accredit_count", r.accredit_count } };
}

json dump(const CommonDataType::AccreditOrder& r)
{
    return { { "id", r.id },
             { "order_no", r.order_no },
             { "create_time", r.create_time },
             { "accredit_count", r.accredit_count },
             { "accredit_phone", r.accredit_phone },
             { "accredited_phone", r.accredited_phone },
             { "start_time", r.start_time },
             { "end_time", r.end_time } };
}

json dump(const CommonDataType::AccreditRecord& r)
{
    return { { "id", r.id },
             { "device_name", r.device_name },
             { "device_id", r.device_id },
             { "canceled", r.canceled },
             { "left_time", r.left_time },
             { "create_time", r.create_time },
             { "end_time", r.end_time },
             { "cancel_time", r.cancel_time } };
}

json dump(const CommonDataType::TransferDetail& r)
{
    return { { "mobile_type", r.mobile_type }, { "device_id", r.device_id }, { "name", r.name },
             { "mobile_type_code", r.mobile_type_code }, { "remain_time", r.remain_time } };
}

// Declared ahead of dumpList because the call dump(item) inside that template is resolved by
// ordinary lookup at its definition. Argument-dependent lookup would search CommonDataType, not
// this unnamed namespace, so without this declaration dumpList<DeviceTransferRecord> would find no
// overload.
json dump(const CommonDataType::DeviceTransferRecord& r);

template <class T>
json dumpList(const std::vector<T>& list)
{
    // Each element is written by the dump overload for T. The transfer case expects an empty
    // vector to compare equal to an empty JSON array.
    return JsonDump::arrayOf(list, [](const T& item) { return dump(item); });
}

json dump(const CommonDataType::DeviceTransferRecord& r)
{
    // The nested details go through dumpList as well, so the second record in kTransfers, whose
    // transfer_detail is empty, still round-trips to [].
    return { { "from_user_id", r.from_user_id }, { "to_user_id", r.to_user_id },
             { "to_phone", r.to_phone },         { "id", r.id },
             { "create_time", r.create_time },   { "update_time", r.update_time },
             { "transfer_detail", dumpList(r.transfer_detail) } };
}

// The Res field names (successNum, failedNum) are mapped back to the wire names, so the expected
// value can be the answer body itself.
json dump(const DeviceMgn::DeviceAccredit::Res& r)
{
    return { { "success_num", r.successNum }, { "failed_num", r.failedNum } };
}

// Only the list is kept. The answer's "total" is not part of this Res, which is why the expected
// res rebuilds just {"list": ...}.
json dump(const DeviceMgn::DeviceAccreditOrderRecords::Res& r) { return { { "list", dumpList(r.orders) } }; }

json dump(const DeviceMgn::DeviceAccreditRecords::Res& r)
{
    return { { "accredit_order", dump(r.order) }, { "list", dumpList(r.devices) } };
}

// Written as a bare array, matching the transfer answer, whose body is a top-level array rather
// than an object.
json dump(const DeviceMgn::DeviceTransferRecords::Res& r) { return dumpList(r.transfers); }

// The Res of an operation without data.
template <class Res>
json dump(const Res&)
{
    // Non-template overloads win for Res types that carry data. This catch-all is for empty ones
    // only, so a new Res with fields and no dump of its own fails to compile instead of comparing
    // silently as {}.
    static_assert(std::is_empty<Res>::value, "a Res with data needs its own dump");
    return json::object();
}

// ---- the answers the stand-in gives -----------------------------------------

const json kAccreditCreated = { { "success_num", 2 }, { "failed_num", 1 } };

// Two orders and a total. Both "orders given" and "orders received" reuse this body.
const json kOrders = { { "list",
                         { { { "id", "ao-3002" }, { "order_no", "AC-0002" }, { "create_time", 1718150400 },
                             { "accredit_count", 1 } },
                           { { "id", "ao-3001" }, { "order_no", "AC-0001" }, { "create_time", 1717200000 },
                             { "accredit_count", 2 } } } },
                       { "total", 2 } };

// end_time is written as long long because it exceeds the range of a 32-bit signed int. The list
// holds one live and one canceled record.
const json kOrderDevices = {
    { "accredit_order",
      { { "id", "ao-3002" }, { "order_no", "AC-0002" }, { "create_time", 1718150400 }, { "accredit_count", 2 },
        { "accredit_phone", "13800000000" }, { "accredited_phone", "13900000011" },
        { "start_time", 1718150400 }, { "end_time", 4102444800LL } } },
    { "list",
      { { { "id", "ar-9001" }, { "device_name", "游戏机-01" }, { "device_id", "dev-1001" }, { "canceled", false },
          { "left_time", 43200 }, { "create_time", 1718150400 }, { "end_time", 1718236800 },
          { "cancel_time", 0 } },
        { { "id", "ar-9002" }, { "device_name", "备用机" }, { "device_id", "dev-1002" }, { "canceled", true },
          { "left_time", 0 }, { "create_time", 1718150400 }, { "end_time", 1718236800 },
          { "cancel_time", 1718160000 } } } },
    { "total", 2 }
};

// The second record has an empty transfer_detail, which exercises dumpList on an empty vector.
const json kTransfers = json::array(
    { { { "id", "tr-5002" }, { "from_user_id", "u-10001" }, { "to_user_id", "u-10388" },
        { "to_phone", "13900000011" }, { "create_time", 1717833600 }, { "update_time", 1717833660 },
        { "transfer_detail",
          { { { "device_id", "dev-0991" }, { "name", "旧设备-01" }, { "mobile_type", "standard" },
              { "mobile_type_code", "SD-8G" }, { "remain_time", 1296000 } },
            { { "device_id", "dev-0992" }, { "name", "旧设备-02" }, { "mobile_type", "pro" },
              { "mobile_type_code", "PR-12G" }, { "remain_time", 864000 } } } } },
      { { "id", "tr-5001" }, { "from_user_id", "u-10001" }, { "to_user_id", "u-10240" },
        { "to_phone", "13700000022" }, { "create_time", 1715241600 }, { "update_time", 1715241600 },
        { "transfer_detail", json::array() } } });

// ---- one row per operation ---------------------------------------------------

struct OpCase {
    const char* name;
    std::string method;
    std::string route;         // as the stand-in's route table names it
    std::string path;          // as the request must arrive
    json answer;               // the server's successful body
    json body;                 // expected request body (POST); null for GET
    Params query;              // expected query (GET)
    // Compared whole against dump(a.res) after a successful answer.
    json res;                  // the Res handed back for that answer
    // What dump gives for a default-built Res: {} for empty Res types, {"list": []} for order
    // lists, an empty array for transfers.
    json emptyRes;             // the Res of a failed answer
    // Erases the Res type so that rows for different operations fit one vector.
    std::function<OpsAnswer<json>(DeviceMgnModel&)> run;
};

// Runs one operation and writes its Res as JSON.
template <class Res, class Call>
std::function<OpsAnswer<json>(DeviceMgnModel&)> op(Call call)
{
    // call is captured by value because the returned function outlives this frame.
    return [call](DeviceMgnModel& model) {
        auto a = answerOf<Res>([&](ModelCallback<Res> done) { call(model, std::move(done)); });
        // The Res is turned into JSON here, so each test compares every operation the same way.
        return OpsAnswer<json> { a.result, dump(a.res) };
    };
}

std::vector<OpCase> operations()
{
    using namespace DeviceMgn;
    // A default-built Res gives the shape of a failed answer for that operation, so these are
    // computed rather than written out.
    const json emptyOrders = dump(DeviceAccreditOrderRecords::Res {});
    const json emptyOrder = dump(DeviceAccreditRecords::Res {});
    const json noData = json::object();
    const std::vector<std::string> ids { "dev-1001", "dev-1002" };

    // Field order is name, method, route, path, answer, body, query, res, emptyRes, run. Query is
    // {} for POST and body is null for GET.
    return {
        { "accredit pre-check", "POST", kApi + "/accredit/pre_check", kApi + "/accredit/pre_check",
          { { "errcode", 0 }, { "errmsg", "OK" } },
          { { "phone", "13900000011" }, { "hours", 24 }, { "device_ids", ids } }, {}, noData, noData,
          op<DeviceAccreditPrecheck::Res>([ids](DeviceMgnModel& m, auto done) {
              // Request arguments are phone, hours, ids; the expected body shows the wire name
              // each one takes.
              m.deviceAccreditPrecheck({ "13900000011", 24, ids }, std::move(done));
          }) },
        { "accredit", "POST", kApi + "/accredit/create", kApi + "/accredit/create", kAccreditCreated,
          { { "phone", "13900000011" }, { "captcha", "482913" }, { "hours", 72 }, { "device_ids", ids } }, {},
          { { "success_num", 2 }, { "failed_num", 1 } }, { { "success_num", 0 }, { "failed_num", 0 } },
          op<DeviceAccredit::Res>([ids](DeviceMgnModel& m, auto done) {
              // The captcha comes last in the request but is just another body key. JSON object
              // key order does not matter to the comparison.
              m.deviceAccredit({ "13900000011", 72, ids, "482913" }, std::move(done));
          }) },
        // A record id of digits still travels as a JSON string.
        { "cancel accredit", "POST", kApi + "/accredit/cancel", kApi + "/accredit/cancel",
          { { "errcode", 0 } }, { { "accredit_record_id", "90017" } }, {}, noData, noData,
          op<CancelDeviceAccredit::Res>(
              [](DeviceMgnModel& m, auto done) { m.cancelDeviceAccredit("90017", std::move(done)); }) },
        { "orders given", "GET", kApi + "/accredit/list", kApi + "/accredit/list", kOrders, nullptr,
          { { "page", "1" }, { "per_page", "10" } }, { { "list", kOrders["list"] } }, emptyOrders,
          op<DeviceAccreditOrderRecords::Res>([](DeviceMgnModel& m, auto done) {
              // Integer page arguments must arrive as the query strings "1" and "10".
              m.deviceAccreditOrderRecords({ 1, 10 }, std::move(done));
          }) },
        { "devices of an order given", "GET", kApi + "/accredit/record_list", kApi + "/accredit/record_list",
          kOrderDevices, nullptr, { { "page", "3" }, { "per_page", "5" }, { "order_no", "AC-0002" } },
          { { "accredit_order", kOrderDevices["accredit_order"] }, { "list", kOrderDevices["list"] } }, emptyOrder,
          op<DeviceAccreditRecords::Res>([](DeviceMgnModel& m, auto done) {
              // The order number is the third argument and goes out as query parameter order_no.
              m.deviceAccreditRecords({ 3, 5, "AC-0002" }, std::move(done));
          }) },
        { "orders received", "GET", kApi + "/accredited/list", kApi + "/accredited/list", kOrders, nullptr,
          { { "page", "2" }, { "per_page", "20" } }, { { "list", kOrders["list"] } }, emptyOrders,
          op<DeviceAccreditedOrderRecords::Res>([](DeviceMgnModel& m, auto done) {
              m.deviceAccreditedOrderRecords({ 2, 20 }, std::move(done));
          }) },
        // The model passes page numbers through unchecked, zero included.
        { "devices of an order received", "GET", kApi + "/accredited/record_list",
          kApi + "/accredited/record_list", kOrderDevices, nullptr,
          { { "page", "0" }, { "per_page", "50" }, { "order_no", "" } },
          { { "accredit_order", kOrderDevices["accredit_order"] }, { "list", kOrderDevices["list"] } }, emptyOrder,
          op<DeviceAccreditedRecords::Res>([](DeviceMgnModel& m, auto done) {
              // An empty order_no is still sent, as order_no= with an empty value, alongside page
              // 0.
              m.deviceAccreditedRecords({ 0, 50, "" }, std::move(done));
          }) },
        { "transfer check", "POST", kApi + "/device_transfer_check", kApi + "/device_transfer_check",
          { { "errcode", 0 } }, { { "to_phone", "13700000022" }, { "device_ids", ids } }, {}, noData, noData,
          op<DeviceTransferCheck::Res>([ids](DeviceMgnModel& m, auto done) {
              // Same recipient key as the transfer, with no captcha at the check step.
              m.deviceTransferCheck({ "13700000022", ids }, std::move(done));
          }) },
        { "transfer", "POST", kApi + "/device_transfer", kApi + "/device_transfer", { { "errcode", 0 } },
          { { "to_phone", "13700000022" }, { "device_ids", { "dev-1001" } }, { "captcha", "000123" } }, {},
          noData, noData,
          op<DeviceTransfer::Res>([](DeviceMgnModel& m, auto done) {
              // A single device id must still go out as a one-element array.
              m.deviceTransfer({ "13700000022", { "dev-1001" }, "000123" }, std::move(done));
          }) },
        // Page 2 of 20 records: 2, then 20, in the path.
        { "transfer records", "GET", kApi + "/device_transfer_record_list/{page}/{page_size}",
          kApi + "/device_transfer_record_list/2/20", kTransfers, nullptr, {}, kTransfers, json::array(),
          op<DeviceTransferRecords::Res>(
              [](DeviceMgnModel& m, auto done) { m.deviceTransferRecords({ 2, 20 }, std::move(done)); }) },
    };
}

class LendingTransferTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // A fresh model per test. It is held by shared_ptr so the last test can release it while
        // requests are still in flight.
        model = std::make_shared<DeviceMgnModel>();
    }

    std::shared_ptr<DeviceMgnModel> model;
};

}

TEST_F(LendingTransferTest, EachOperationSendsItsArgumentsAndHandsBackTheRecords)
{
    for (const OpCase& c : operations()) {
        SCOPED_TRACE(c.name);
        // Cleared per case so requestsTo counts only this case's request.
        server.clearRequests();
        // Each case replaces the reply for its route, so an earlier case's answer cannot leak into
        // this one.
        server.reply(c.method, c.route, StandIn::Reply::json(c.answer));

        auto a = c.run(*model);
        EXPECT_TRUE(a.result.success) << a.result.message;
        EXPECT_EQ(a.res, c.res);

        const auto reqs = server.requestsTo(c.path);
        // Exactly one request per operation: no retry and no extra calls.
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, c.method);
        // POST cases compare the parsed JSON body. GET cases compare query parameters as a
        // multimap, so duplicates would count and parameter order would not.
        if (c.method == "POST")
            EXPECT_EQ(reqs[0].json(), c.body) << reqs[0].plainBody;
        else
            EXPECT_EQ(reqs[0].params, c.query) << reqs[0].query;
    }
}

// The error envelope's "data" carries what a success would (counts, an order,
// lists): the caller still gets an empty Res, with the server's own message.
TEST_F(LendingTransferTest, AFailedAnswerGivesTheServersMessageAndAnEmptyRes)
{
    for (const OpCase& c : operations()) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The error carries the success body as its data. Of the two messages given, the result is
        // expected to carry the second one.
        server.reply(c.method, c.route, StandIn::Reply::error(400, 40231, "phone not registered", "手机号未注册", c.answer));

        auto a = c.run(*model);
        EXPECT_FALSE(a.result.success);
        EXPECT_EQ(a.result.code, 40231);
        EXPECT_EQ(a.result.message, "手机号未注册");
        EXPECT_EQ(a.res, c.emptyRes);
        // Cleared at the start of the loop, so one request here means the model did not retry
        // after the 400.
        EXPECT_EQ(server.requestsTo(c.path).size(), 1u) << "no retry";
    }
}

TEST_F(LendingTransferTest, ALostConnectionIsAFailureWithAnEmptyRes)
{
    for (const OpCase& c : operations()) {
        SCOPED_TRACE(c.name);
        StandIn::Reply drop = StandIn::Reply::json(c.answer);
        // The configured body is never delivered, so the case relies on the connection failure
        // alone.
        drop.dropConnection = true;
        server.reply(c.method, c.route, drop);

        auto a = c.run(*model);
        EXPECT_FALSE(a.result.success);
        // There is no server message here, so only a non-empty message is required.
        EXPECT_FALSE(a.result.message.empty());
        EXPECT_EQ(a.res, c.emptyRes);
    }
}

// Answers that arrive after the model is gone call nobody back.
TEST_F(LendingTransferTest, AnswersAfterTheModelIsGoneAreDropped)
{
    // count takes any Res type, so one lambda serves every operation, and calls records whether
    // any callback ran.
    int calls = 0;
    auto count = [&calls](ModelResult, auto) { ++calls; };
    // Kept in a local so the same rows give both the routes to slow down and the paths to check
    // afterwards.
    const std::vector<OpCase> cases = operations();
    for (const OpCase& c : cases) {
        StandIn::Reply slow = StandIn::Reply::json(c.answer);
        // A 300 ms delay keeps every answer pending until after model.reset() below.
        slow.delayMs = 300;
        server.reply(c.method, c.route, slow);
    }
    // The arguments differ from the table's but still hit the same routes, since only the paths
    // are checked.
    model->deviceAccreditPrecheck({ "13900000011", 1, { "dev-1001" } }, count);
    model->deviceAccredit({ "13900000011", 1, { "dev-1001" }, "1" }, count);
    model->cancelDeviceAccredit("1", count);
    model->deviceAccreditOrderRecords({ 1, 10 }, count);
    model->deviceAccreditRecords({ 1, 10, "AC-0002" }, count);
    model->deviceAccreditedOrderRecords({ 1, 10 }, count);
    model->deviceAccreditedRecords({ 1, 10, "AC-0002" }, count);
    model->deviceTransferCheck({ "13700000022", { "dev-1001" } }, count);
    model->deviceTransfer({ "13700000022", { "dev-1001" }, "1" }, count);
    model->deviceTransferRecords({ 2, 20 }, count);
    // Drops the fixture's reference while all ten answers are still pending.
    model.reset();

    // A later, slower request of our own comes back after all of them.
    StandIn::Reply sentinel = StandIn::Reply::json({ { "id", "" } });
    // With 900 ms against the others' 300 ms, the sentinel's answer comes back last, so once call
    // returns the earlier answers have had time to arrive.
    sentinel.delayMs = 900;
    server.reply("GET", "/api/v2/news/@current", sentinel);
    // Waits for the sentinel, which gives late callbacks on the model a chance to run before calls
    // is checked.
    call<GetNewsResp>([](auto cb) { CommonRequest().getNews(cb); });
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Confirms that each request was actually sent, so a zero count means answers were
        // dropped, not that nothing went out.
        EXPECT_EQ(server.requestsTo(c.path).size(), 1u) << "the request went out";
    }
    EXPECT_EQ(calls, 0);
}
