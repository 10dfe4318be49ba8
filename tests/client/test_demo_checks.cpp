// The checks the demo account makes on the device services, as a real server
// would: transfers and loans need the SMS code sent to the account's own
// number, account deletion prints and checks its code, a loan longer than a
// device has left is refused, and what is accepted shows in the device list
// and the histories.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "DemoAccountFixture.h"

namespace {

const char* const kTransfer = "/api/v2/doruvidivaz/device_transfer";
const char* const kLend = "/api/v2/doruvidivaz/accredit/create";
const char* const kLendCheck = "/api/v2/doruvidivaz/accredit/pre_check";
const char* const kOtherPhone = "13900000099";

class DemoChecks : public DemoAccount {
protected:
    // Signs in with a fresh number's code.
    json signedIn(const std::string& phone)
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        const QString code = requestCode(phone);
        auto ok = signIn(phone, code.toStdString());
        EXPECT_TRUE(ok && ok->status == 200);
        // With no response the caller gets a null json; the non-throwing parse keeps a non-JSON
        // body from raising here.
        return ok ? json::parse(ok->body, nullptr, false) : json();
    }

    // Returns null when the id is not in the account's list, which the tests use to see a device
    // moved out.
    json device(const json& token, const std::string& id)
    {
        const json list = call("GET", "/api/v2/doruvidivaz/devices", token);
        for (const auto& d : list.value("devices", json::array())) {
            if (d.value("id", "") == id)
                return d;
        }
        return nullptr;
    }

    // A call expected to be refused: its message, or why not.
    std::string refusal(const std::string& path, const json& token, const json& body)
    {
        int status = 0;
        const json answer = call("POST", path, token, body, &status);
        if (status != 400)
            return "status " + std::to_string(status) + ": " + answer.dump();
        return answer.value("errmsg", "");
    }
};

}

TEST_F(DemoChecks, ATransferNeedsTheAccountsCodeAndMovesTheDevicesOut)
{
    const std::string phone = "13800000011";
    const json token = signedIn(phone);
    // A second code for the same number, since the sign-in spent the first; the transfers are
    // checked against this one.
    const std::string code = requestCode(phone).toStdString();
    ASSERT_EQ(code.size(), 6u);
    std::string wrong = code;
    // '9' becomes '1' and any other digit goes up by one (e.g. '4' → '5'), so the result always
    // differs.
    wrong[0] = wrong[0] == '9' ? '1' : char(wrong[0] + 1);

    auto transfer = [](std::string to, std::vector<std::string> ids, std::string captcha) {
        return json { { "to_phone", to }, { "device_ids", ids }, { "captcha", captcha } };
    };
    struct Case {
        const char* what;
        json body;
        const char* message;
    };
    // The cases that carry the right code are refused for other reasons, and the later successful
    // transfer shows that none of them spent it.
    const Case cases[] = {
        { "a wrong code", transfer(kOtherPhone, { "dev-1002" }, wrong), "验证码错误" },
        { "no code", transfer(kOtherPhone, { "dev-1002" }, ""), "验证码错误" },
        { "to the account itself", transfer(phone, { "dev-1002" }, code),
          "设备只能转移给其他账号的手机号" },
        { "a device of no one", transfer(kOtherPhone, { "dev-9999" }, code),
          "只能转移自己未出借的设备" },
        { "a device lent out", transfer(kOtherPhone, { "dev-1001" }, code),
          "只能转移自己未出借的设备" },
        { "a device lent in", transfer(kOtherPhone, { "dev-1006" }, code),
          "只能转移自己未出借的设备" },
        { "no device", transfer(kOtherPhone, {}, code), "只能转移自己未出借的设备" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(kTransfer, token, c.body), c.message);
    }
    // After all the refusals the device is still in the account's list.
    EXPECT_FALSE(device(token, "dev-1002").is_null()) << "nothing moved";

    // The right code moves the device out of the list and into the history.
    int status = 0;
    call("POST", kTransfer, token, transfer(kOtherPhone, { "dev-1002" }, code), &status);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(device(token, "dev-1002").is_null());
    const json history = call("GET", "/api/v2/doruvidivaz/device_transfer_record_list/0/20", token);
    ASSERT_TRUE(history.is_array() && !history.empty()) << history.dump();
    EXPECT_EQ(history[0].value("to_phone", ""), kOtherPhone);
    ASSERT_EQ(history[0]["transfer_detail"].size(), 1u);
    EXPECT_EQ(history[0]["transfer_detail"][0].value("device_id", ""), "dev-1002");
    EXPECT_GT(history[0]["transfer_detail"][0].value("remain_time", 0LL), 0);
    EXPECT_TRUE(standin.waitForOut("transferred 1 device(s) to 13900000099", 5000));

    // A code is good for one transfer.
    EXPECT_EQ(refusal(kTransfer, token, transfer(kOtherPhone, { "dev-1004" }, code)), "验证码错误");
}

TEST_F(DemoChecks, ALoanIsCheckedAgainstWhatTheDeviceHasLeft)
{
    const std::string phone = "13800000012";
    const json token = signedIn(phone);
    const std::string code = requestCode(phone).toStdString();
    ASSERT_EQ(code.size(), 6u);
    // Every loan goes to kOtherPhone; only the devices, hours and code vary.
    auto loan = [](std::vector<std::string> ids, int hours, std::string captcha) {
        return json { { "phone", kOtherPhone }, { "hours", hours }, { "device_ids", ids }, { "captcha", captcha } };
    };
    // Game-02 has 25 days left; Game-01 is lent out already.
    struct Case {
        const char* what;
        const char* path;
        json body;
        const char* message;
    };
    // 30 × 24 = 720 hours is 30 days, more than Game-02's 25. The second case puts dev-1004 first
    // and still names Game-02, so every listed device is checked. The pre-check case sends no code
    // and is refused only for the length.
    const Case cases[] = {
        { "check: longer than left", kLendCheck, loan({ "dev-1002" }, 30 * 24, ""),
          "出借时长超过了Game-02的剩余时长" },
        { "longer than left", kLend, loan({ "dev-1004", "dev-1002" }, 30 * 24, code),
          "出借时长超过了Game-02的剩余时长" },
        { "no time", kLend, loan({ "dev-1002" }, 0, code), "请选择出借时长" },
        { "already lent out", kLend, loan({ "dev-1001" }, 1, code),
          "只能出借自己未出借的设备" },
        { "a wrong code", kLend, loan({ "dev-1002" }, 48, "000000"), "验证码错误" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.path, token, c.body), c.message);
    }
    // The default of true makes a missing field fail as well.
    EXPECT_FALSE(device(token, "dev-1002").value("is_accredit_device", true));

    int status = 0;
    // 24 × 24 = 576 hours is 24 days, within the 25 left, so the pre-check passes even with an
    // empty code; the default of -1 makes a missing errcode fail.
    EXPECT_EQ(call("POST", kLendCheck, token, loan({ "dev-1002" }, 24 * 24, ""), &status).value("errcode", -1), 0);
    const json lent = call("POST", kLend, token, loan({ "dev-1002" }, 48, code), &status);
    EXPECT_EQ(status, 200) << lent.dump();
    EXPECT_EQ(lent.value("success_num", 0), 1);
    EXPECT_TRUE(device(token, "dev-1002").value("is_accredit_device", false));
    const json orders = call("GET", "/api/v2/doruvidivaz/accredit/list?page=0&per_page=20", token);
    ASSERT_FALSE(orders.value("list", json::array()).empty()) << orders.dump();
    const json order = orders["list"][0];
    EXPECT_EQ(order.value("accredit_count", 0), 1);
    // The order number from the order list selects that order's devices and recipient.
    const json devices = call("GET",
                              "/api/v2/doruvidivaz/accredit/record_list?page=0&per_page=20&order_no="
                                  + order.value("order_no", ""),
                              token);
    ASSERT_EQ(devices.value("list", json::array()).size(), 1u) << devices.dump();
    EXPECT_EQ(devices["list"][0].value("device_id", ""), "dev-1002");
    EXPECT_EQ(devices["accredit_order"].value("accredited_phone", ""), kOtherPhone);
}

TEST_F(DemoChecks, AccountDeletionPrintsItsCodeAndChecksIt)
{
    const std::string phone = "13800000013";
    const json token = signedIn(phone);
    // The output's size before the request, so only a code printed after this point is taken, not
    // the one the sign-in used.
    const int before = standin.out().size();
    int status = 0;
    call("POST", "/api/v2/cancellation/captcha", token, json::object(), &status);
    EXPECT_EQ(status, 200);
    const QString code = standin.waitForSmsCode(QString::fromStdString(phone), before, 5000);
    ASSERT_EQ(code.size(), 6) << standin.out().constData();
    // The wrong code comes first, and the right one still succeeds after it, so the refusal did
    // not spend the code.
    EXPECT_EQ(refusal("/api/v2/self_cancellations", token, { { "captcha", "000000" } }), "验证码错误");
    call("POST", "/api/v2/self_cancellations", token, { { "captcha", code.toStdString() } }, &status);
    EXPECT_EQ(status, 200);
}
