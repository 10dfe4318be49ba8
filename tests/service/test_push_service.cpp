// The push service: every operation of the account socket becomes its one
// typed signal with the record read from "data"; anything it cannot read is
// logged and dropped without a signal.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QMetaMethod>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "JsonDump.h"
#include "LogCapture.h"
#include "NestedJson.h"
#include "PushSrv.h"
#include "ZorApplication.h"

using nlohmann::json;

namespace {

// ---- the received records, written back as JSON to compare whole ---------

json dump(const CommonDataType::UploadFileInfo& f)
{
    return { { "file_name", f.file_name }, { "download_url", f.download_url }, { "size", f.size },
             { "status", f.status } };
}

json dump(const PushDataType::AppStatusInfo& a)
{
    return { { "package_name", a.package_name }, { "app_name", a.app_name }, { "status", a.status },
             { "device_id", a.device_id } };
}

json dump(const PushDataType::DeviceInfoChanged& d)
{
    return { { "id", d.id },
             { "name", d.name },
             { "expire_time", d.expire_time },
             { "ip_agent",
               { { "enabled", d.ip_agent.enabled }, { "ip", d.ip_agent.ip },
                 { "expire_time", d.ip_agent.expire_time } } },
             { "user_id", d.user_id },
             { "is_accredit_device", d.is_accredit_device },
             { "is_accredited_device", d.is_accredited_device } };
}

// Used for every list-valued member. The dump overload is picked from T at compile time, so a
// record type without one does not build.
template <class T>
json dumpList(const std::vector<T>& list)
{
    return JsonDump::arrayOf(list, [](const T& item) { return dump(item); });
}

// One received signal: its name and its record as JSON, or null for the one signal that carries no
// record.
struct Emission {
    std::string signal;
    json payload;
};

// Listens to all 22 signals and keeps what each delivered, in order.
class Recorder {
public:
    // Each on() call pairs a signal with its name and a lambda that turns its record into JSON.
    // Connecting to a functor with no context object makes a direct connection, so every emission
    // is recorded before onPushMessage returns.
    explicit Recorder(PushSrv& srv)
    {
        using namespace PushDataType;
        on(srv, &PushSrv::sigPushResult, "sigPushResult", [](const Result& r) -> json {
            return { { "debug", r.debug }, { "encrypt", r.encrypt } };
        });
        on(srv, &PushSrv::sigPushOrderPaid, "sigPushOrderPaid", [](const OrderPaid& r) -> json {
            return { { "order_id", r.order_id }, { "exchange_codes", r.exchange_codes },
                     { "expire_time", r.expire_time }, { "recharge", { { "days", r.recharge.days } } },
                     { "recharge_type", { { "name", r.recharge_type.name } } } };
        });
        on(srv, &PushSrv::sigPushOrderCreated, "sigPushOrderCreated", [](const OrderCreated& r) -> json {
            return { { "order_id", r.order_id }, { "pay_method", r.pay_method }, { "qrcode_id", r.qrcode_id },
                     { "time_left", r.time_left } };
        });
        on(srv, &PushSrv::sigPushDeviceStatus, "sigPushDeviceStatus", [](const DeviceStatus& r) -> json {
            return { { "id", r.id }, { "container", r.container }, { "container_status", r.container_status },
                     { "last_op", r.last_op }, { "op_code", r.op_code } };
        });
        on(srv, &PushSrv::sigPushDeviceOp, "sigPushDeviceOp", [](const DeviceOp& r) -> json {
            return { { "id", r.id }, { "op", r.op }, { "op_status", r.op_status }, { "op_code", r.op_code } };
        });
        on(srv, &PushSrv::sigPushNewDevices, "sigPushNewDevices",
           [](const NewDevices& r) -> json { return { { "device_ids", r.device_ids } }; });
        on(srv, &PushSrv::sigPushDeviceExpired, "sigPushDeviceExpired",
           [](const DeviceExpired& r) -> json { return { { "device_ids", r.device_ids } }; });
        on(srv, &PushSrv::sigPushDeviceExpiring, "sigPushDeviceExpiring", [](const DeviceExpiring& r) -> json {
            return { { "device_ids", r.device_ids }, { "days_left", r.days_left } };
        });
        on(srv, &PushSrv::sigPushUploadLog, "sigPushUploadLog", [](const UploadLog& r) -> json {
            return { { "user_id", r.user_id }, { "token", r.token } };
        });
        on(srv, &PushSrv::sigPushFileDownloadStatus, "sigPushFileDownloadStatus",
           [](const FileDownloadStatus& r) -> json { return { { "files", dumpList(r.files) } }; });
        on(srv, &PushSrv::sigPushFileInstallStatus, "sigPushFileInstallStatus", [](const FileInstallStatus& r) -> json {
            return { { "files", dumpList(r.files) }, { "device_ids", r.device_ids } };
        });
        on(srv, &PushSrv::sigPushFilePushStatus, "sigPushFilePushStatus", [](const FilePushStatus& r) -> json {
            return { { "files", dumpList(r.files) }, { "device_ids", r.device_ids } };
        });
        on(srv, &PushSrv::sigPushAppStatus, "sigPushAppStatus",
           [](const AppStatus& r) -> json { return { { "apps", dumpList(r.apps) } }; });
        on(srv, &PushSrv::sigPushDeviceTransfer, "sigPushDeviceTransfer",
           [](const DeviceTransfer& r) -> json { return { { "identity", r.identity } }; });
        // The record has no member the recorder reads, so this payload is always an empty object,
        // whatever the frame's data held.
        on(srv, &PushSrv::sigPushDeviceGroupChanged, "sigPushDeviceGroupChanged",
           [](const DeviceGroupChanged&) -> json { return json::object(); });
        // Reuses the same mapping as each element of the accredit list, so device_info and
        // accredit_device are compared member for member in the same way.
        on(srv, &PushSrv::sigPushDeviceInfoChanged, "sigPushDeviceInfoChanged",
           [](const DeviceInfoChanged& r) -> json { return dump(r); });
        on(srv, &PushSrv::sigPushMessage, "sigPushMessage", [](const Message& r) -> json {
            return { { "no_read_num", r.no_read_num }, { "title", r.title }, { "jump_link", r.jump_link },
                     { "content", r.content }, { "create_time", r.create_time }, { "msg_id", r.msg_id } };
        });
        on(srv, &PushSrv::sigPushReadMsgs, "sigPushReadMsgs",
           [](const ReadMsgs& r) -> json { return { { "no_read_num", r.no_read_num } }; });
        on(srv, &PushSrv::sigPushNews, "sigPushNews", [](const News& r) -> json {
            return { { "id", r.id }, { "content", r.content }, { "valid_end_time", r.valid_end_time } };
        });
        on(srv, &PushSrv::sigPushNewsRemoved, "sigPushNewsRemoved",
           [](const NewsRemoved& r) -> json { return { { "id", r.id } }; });
        // This signal has no argument, so the one-argument on() template cannot take it. It is
        // connected here directly and recorded with a null payload.
        connections.push_back(QObject::connect(&srv, &PushSrv::sigCancellationByOtherEndpoint, [this] {
            emissions.push_back({ "sigCancellationByOtherEndpoint", nullptr });
        }));
        // The argument is a whole list rather than one record, so this payload is a JSON array,
        // not an object.
        on(srv, &PushSrv::sigPushAccreditDevices, "sigPushAccreditDevices",
           [](const std::vector<DeviceInfoChanged>& r) -> json { return dumpList(r); });
    }

    // The service belongs to the application and outlives each recorder. Without these
    // disconnects, a later emission would run a lambda that writes into a destroyed recorder.
    ~Recorder()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }

    // Filled only by the connected lambdas, in emission order. Tests read it after onPushMessage
    // has returned.
    std::vector<Emission> emissions;

private:
    // Arg is deduced from the signal's parameter type exactly as declared, so the lambda takes
    // what the signal emits. The captured name pointer must outlive the connection, which the
    // string literals passed in do.
    template <class Arg, class Dump>
    void on(PushSrv& srv, void (PushSrv::*signal)(Arg), const char* name, Dump dumpRecord)
    {
        connections.push_back(QObject::connect(&srv, signal, [this, name, dumpRecord](Arg record) {
            emissions.push_back({ name, dumpRecord(record) });
        }));
    }

    // Kept only so the destructor can undo every connection this recorder made.
    std::vector<QMetaObject::Connection> connections;
};

// The id is fixed and only op and data matter. Data is inserted as given, so rows may pass a
// string or an array where an object usually goes. The compact dump's byte count is what the trace
// line must report.
std::string frame(const std::string& op, const json& data)
{
    return json { { "id", 7 }, { "op", op }, { "data", data } }.dump();
}

// The signal declared at index i of PushSrv.
std::string signalName(int i)
{
    // methodOffset skips the inherited methods, so index 0 is the first method declared in
    // PushSrv. moc lists a class's signals before its slots and invokables, so indexes 0 to 21
    // land on the signals.
    const QMetaObject& mo = PushSrv::staticMetaObject;
    return mo.method(mo.methodOffset() + i).name().toStdString();
}

// The frame emits exactly one signal, with that payload, and logs no error.
void expectRead(PushSrv& srv, const std::string& text, const std::string& signal, const json& expected)
{
    // The capture and the recorder both exist before the call, so the call's log lines and
    // emissions are both seen.
    LogCapture log;
    Recorder rec(srv);
    srv.onPushMessage(text);
    // The ASSERT leaves the helper when the count is wrong, so emissions[0] below is only read
    // when it exists.
    ASSERT_EQ(rec.emissions.size(), 1u) << log.text();
    EXPECT_EQ(rec.emissions[0].signal, signal);
    EXPECT_EQ(rec.emissions[0].payload, expected) << rec.emissions[0].payload.dump();
    // A frame that is read must not also log an error, even when it produced the right signal.
    EXPECT_FALSE(log.contains("push data err")) << log.text();
}

// The frame emits nothing; with an error expected it logs one "push data
// err" line holding it, without one no error line at all.
void expectDropped(PushSrv& srv, const std::string& text, const std::string& error)
{
    LogCapture log;
    Recorder rec(srv);
    srv.onPushMessage(text);
    // The streamed message is evaluated only when the check fails, that is when emissions is
    // non-empty, so front() is never called on an empty vector.
    EXPECT_TRUE(rec.emissions.empty()) << rec.emissions.front().signal;
    // An empty error stands for the unknown-operation rows, which are dropped silently, so no
    // error-level line of any kind may appear.
    if (error.empty()) {
        EXPECT_FALSE(log.contains("error|")) << log.text();
        EXPECT_FALSE(log.contains("push data err")) << log.text();
    } else {
        // Exactly one line, with level, function and message separated by bars. The library's
        // error text follows this prefix, and the next check looks for it anywhere in the log.
        EXPECT_EQ(log.count("error|onPushMessage|push data err "), 1u) << log.text();
        EXPECT_TRUE(log.contains(error)) << log.text();
    }
}

} // namespace

// One row per operation, in signal-index order: the frame's data, and the
// record the signal must carry (every member set to something other than its
// default, so that a member left unread shows).
TEST(PushService, EachOperationEmitsItsSignalWithTheDecodedRecord)
{
    struct Row {
        std::string op;
        json data;
        std::string signal;
        json expected; // the record as the recorder writes it; null: no payload
    };
    // Sizes, statuses and names differ between the two files, so swapped, merged or partly read
    // entries would not compare equal.
    const json file1 = { { "file_name", "a.apk" }, { "download_url", "https://files.example.test/a.apk" },
                         { "size", 10 }, { "status", 1 } };
    const json file2 = { { "file_name", "b.mp4" }, { "download_url", "https://files.example.test/b.mp4" },
                         { "size", 2048 }, { "status", 3 } };
    const json device = { { "id", "d1" },
                          { "name", "renamed" },
                          { "expire_time", 1767225600 },
                          { "ip_agent", { { "enabled", true }, { "ip", "203.0.113.4" }, { "expire_time", 1767000000 } } },
                          { "user_id", "u42" },
                          { "is_accredit_device", true },
                          { "is_accredited_device", true } };
    // A second device differing in id and is_accredit_device, so the two-element accredit list
    // also checks element order and that each element is read on its own.
    json lent = device;
    lent["id"] = "d9";
    lent["is_accredit_device"] = false;

    // Each row's data and expected record are written out in full; for most operations the payload
    // equals what was sent, while device_group and the cancellation row show payloads that ignore
    // data.
    const std::vector<Row> rows {
        { "result", { { "debug", true }, { "encrypt", "k9" } }, "sigPushResult",
          { { "debug", true }, { "encrypt", "k9" } } },
        { "order_paid",
          { { "order_id", "o1" }, { "exchange_codes", { "C1", "C2" } }, { "expire_time", 1767225600 },
            { "recharge", { { "days", "30" } } }, { "recharge_type", { { "name", "VIP" } } } },
          "sigPushOrderPaid",
          { { "order_id", "o1" }, { "exchange_codes", { "C1", "C2" } }, { "expire_time", 1767225600 },
            { "recharge", { { "days", "30" } } }, { "recharge_type", { { "name", "VIP" } } } } },
        { "order_created",
          { { "order_id", "o2" }, { "pay_method", "alipay" }, { "qrcode_id", "q1" }, { "time_left", 900 } },
          "sigPushOrderCreated",
          { { "order_id", "o2" }, { "pay_method", "alipay" }, { "qrcode_id", "q1" }, { "time_left", 900 } } },
        { "device_status",
          { { "id", "d1" }, { "container", "c1" }, { "container_status", "rebooting" }, { "last_op", "reboot" },
            { "op_code", "E0" } },
          "sigPushDeviceStatus",
          { { "id", "d1" }, { "container", "c1" }, { "container_status", "rebooting" }, { "last_op", "reboot" },
            { "op_code", "E0" } } },
        { "device_op", { { "id", "d1" }, { "op", "reboot" }, { "op_status", "done" }, { "op_code", "E1" } },
          "sigPushDeviceOp", { { "id", "d1" }, { "op", "reboot" }, { "op_status", "done" }, { "op_code", "E1" } } },
        { "new_devices", { { "device_ids", { "d7", "d8" } } }, "sigPushNewDevices",
          { { "device_ids", { "d7", "d8" } } } },
        { "device_expired", { { "device_ids", { "d3" } } }, "sigPushDeviceExpired", { { "device_ids", { "d3" } } } },
        { "device_expiring", { { "device_ids", { "d4", "d5" } }, { "days_left", 3 } }, "sigPushDeviceExpiring",
          { { "device_ids", { "d4", "d5" } }, { "days_left", 3 } } },
        { "upload_log", { { "user_id", "u42" }, { "token", "upload-secret-1f2e" } }, "sigPushUploadLog",
          { { "user_id", "u42" }, { "token", "upload-secret-1f2e" } } },
        { "file_download_status", { { "files", { file1 } } }, "sigPushFileDownloadStatus",
          { { "files", { file1 } } } },
        { "file_install_status", { { "files", { file1, file2 } }, { "device_ids", { "d1", "d2" } } },
          "sigPushFileInstallStatus", { { "files", { file1, file2 } }, { "device_ids", { "d1", "d2" } } } },
        { "file_push_status", { { "files", { file2 } }, { "device_ids", { "d2" } } }, "sigPushFilePushStatus",
          { { "files", { file2 } }, { "device_ids", { "d2" } } } },
        { "app_status",
          { { "apps",
              { { { "package_name", "com.example.game" }, { "app_name", "Game" }, { "status", "installed" },
                  { "device_id", "d1" } },
                { { "package_name", "com.example.chat" }, { "app_name", "Chat" }, { "status", "failed" },
                  { "device_id", "d2" } } } } },
          "sigPushAppStatus",
          { { "apps",
              { { { "package_name", "com.example.game" }, { "app_name", "Game" }, { "status", "installed" },
                  { "device_id", "d1" } },
                { { "package_name", "com.example.chat" }, { "app_name", "Chat" }, { "status", "failed" },
                  { "device_id", "d2" } } } } } },
        { "device_transfer", { { "identity", "receiver" } }, "sigPushDeviceTransfer", { { "identity", "receiver" } } },
        // The event alone says the groups changed; whatever "data" holds is not read.
        { "device_group", "not an object", "sigPushDeviceGroupChanged", json::object() },
        { "device_info", device, "sigPushDeviceInfoChanged", device },
        { "message",
          { { "no_read_num", 4 }, { "title", "Notice" }, { "jump_link", "https://www.example.test/m/1" },
            { "content", "<p>Hello</p>" }, { "create_time", 1760000000 }, { "msg_id", "m1" } },
          "sigPushMessage",
          { { "no_read_num", 4 }, { "title", "Notice" }, { "jump_link", "https://www.example.test/m/1" },
            { "content", "<p>Hello</p>" }, { "create_time", 1760000000 }, { "msg_id", "m1" } } },
        { "read_msgs", { { "no_read_num", 3 } }, "sigPushReadMsgs", { { "no_read_num", 3 } } },
        { "news", { { "id", "n1" }, { "content", "Banner text" }, { "valid_end_time", 1760100000 } }, "sigPushNews",
          { { "id", "n1" }, { "content", "Banner text" }, { "valid_end_time", 1760100000 } } },
        { "news_removed", { { "id", "n1" } }, "sigPushNewsRemoved", { { "id", "n1" } } },
        { "cancellation_by_other_endpoint", { { "reason", "ignored" } }, "sigCancellationByOtherEndpoint", nullptr },
        { "accredit_device", { lent, device }, "sigPushAccreditDevices", { lent, device } },
    };
    // Guards the table against a missing or extra row. 22 matches the signals the recorder listens
    // to, and the loop checks each row's index against the declared signal order.
    ASSERT_EQ(rows.size(), 22u);

    // Every test uses this same application-owned service. That is why each recorder disconnects
    // on destruction, and why frames must not affect one another.
    auto srv = ZorApplication::instance()->pushService();
    ASSERT_TRUE(srv);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Failures inside the loop are labelled with the operation, so a failing row is named in
        // the output.
        SCOPED_TRACE(row.op);
        // The table follows the declared signal order.
        EXPECT_EQ(signalName(static_cast<int>(i)), row.signal);

        LogCapture log;
        // A fresh capture and recorder for each row, so each row's count starts at zero and the
        // previous row's connections are already gone.
        Recorder rec(*srv);
        // The same text is both passed and measured, so the logged length must equal its byte
        // count.
        const std::string text = frame(row.op, row.data);
        srv->onPushMessage(text);

        // Emitted once, synchronously, before the call returned.
        ASSERT_EQ(rec.emissions.size(), 1u) << log.text();
        EXPECT_EQ(rec.emissions[0].signal, row.signal);
        EXPECT_EQ(rec.emissions[0].payload, row.expected) << rec.emissions[0].payload.dump();

        // Only the operation and the frame's size are logged, never its text.
        EXPECT_TRUE(log.contains("trace|onPushMessage|onPushMessage op=" + row.op + " length="
                                 + std::to_string(text.size()) + " "))
            << log.text();
        // The upload_log row carries a token beginning with this text. Finding it in any line, at
        // any level, fails the row, not only for the upload_log operation.
        EXPECT_FALSE(log.contains("upload-secret")) << log.text();
        EXPECT_FALSE(log.contains("push data err")) << log.text();
    }
}

// Frames that are missing parts still emit, with defaults where "data" is
// silent.
TEST(PushService, MissingDataGivesDefaultRecords)
{
    struct Row {
        std::string text;
        std::string signal;
        json expected;
    };
    // Rows are raw frame text, so absent data, a null data or members in any order can be written.
    // frame() always adds data and cannot produce these.
    const std::vector<Row> rows {
        { R"({"op":"read_msgs"})", "sigPushReadMsgs", { { "no_read_num", 0 } } },
        { R"({"op":"read_msgs","data":null})", "sigPushReadMsgs", { { "no_read_num", 0 } } },
        { R"({"op":"news"})", "sigPushNews", { { "id", "" }, { "content", "" }, { "valid_end_time", 0 } } },
        // Null members keep their defaults; the others are read.
        { R"({"op":"news","data":{"id":"n2","content":null,"valid_end_time":null}})", "sigPushNews",
          { { "id", "n2" }, { "content", "" }, { "valid_end_time", 0 } } },
        { R"({"op":"cancellation_by_other_endpoint"})", "sigCancellationByOtherEndpoint", nullptr },
        { R"({"op":"device_group"})", "sigPushDeviceGroupChanged", json::object() },
        { R"({"op":"accredit_device","data":[]})", "sigPushAccreditDevices", json::array() },
        // Members other than "op" and "data" change nothing; order does not matter.
        { R"({"data":{"no_read_num":9},"extra":[1,2],"id":"x","op":"read_msgs"})", "sigPushReadMsgs",
          { { "no_read_num", 9 } } },
        // A boolean count reads as 1 or 0, as in every record.
        { R"({"op":"read_msgs","data":{"no_read_num":true}})", "sigPushReadMsgs", { { "no_read_num", 1 } } },
    };
    auto srv = ZorApplication::instance()->pushService();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Each row gets its own capture and recorder inside the helper, so one row's emission
        // cannot count toward the next.
        expectRead(*srv, row.text, row.signal, row.expected);
    }
}

// Garbage, unknown and ill-typed frames: no signal; everything but an
// unknown operation is logged as "push data err {}" at error level.
TEST(PushService, UnreadableFramesAreLoggedAndDropped)
{
    struct Row {
        const char* name;
        std::string text;
        std::string error; // expected in the error line; empty: no error line at all
    };
    // The expected texts are parts of the JSON library's exception messages: parse errors for bad
    // syntax, operator[] errors for a root that is not an object, and conversion errors for
    // members of the wrong type. A null root reports like a missing op, since the library's
    // non-const operator[] turns null into an empty object before the lookup.
    const std::vector<Row> rows {
        { "not JSON", "hello", "parse error" },
        { "empty text", "", "parse error" },
        { "truncated object", R"({"op":"news","data":{"id":"n1")", "parse error" },
        { "JSON with a comment", "{\"op\":\"news\" /* c */}", "parse error" },
        { "array root", R"([{"op":"news"}])", "cannot use operator[] with a string argument with array" },
        { "number root", "42", "cannot use operator[] with a string argument with number" },
        { "string root", R"("news")", "cannot use operator[] with a string argument with string" },
        { "boolean root", "true", "cannot use operator[] with a string argument with boolean" },
        { "null root", "null", "type must be string, but is null" },
        { "op missing", R"({"data":{"id":"n1"}})", "type must be string, but is null" },
        { "op null", R"({"op":null})", "type must be string, but is null" },
        { "op a number", R"({"op":18,"data":{}})", "type must be string, but is number" },
        { "op an object", R"({"op":{"name":"news"}})", "type must be string, but is object" },
        { "member of the wrong type", R"({"op":"read_msgs","data":{"no_read_num":"3"}})",
          "type must be number, but is string" },
        { "nested member of the wrong type",
          R"({"op":"device_info","data":{"id":"d1","ip_agent":{"enabled":"yes"}}})",
          "type must be boolean, but is string" },
        { "list of the wrong type", R"({"op":"new_devices","data":{"device_ids":"d1"}})",
          "type must be array, but is string" },
        { "accredit_device with an object", R"({"op":"accredit_device","data":{"id":"d1"}})",
          "type must be array, but is object" },
        { "accredit_device without data", R"({"op":"accredit_device"})", "type must be array, but is null" },
        { "accredit_device with a bad element", R"({"op":"accredit_device","data":[{"id":"d1"},{"id":5}]})",
          "type must be string, but is number" },
        // Names are compared exactly.
        { "unknown op", R"({"op":"device_reboot","data":{}})", "" },
        { "op in another case", R"({"op":"Read_Msgs","data":{"no_read_num":1}})", "" },
        { "op with a blank", R"({"op":"news ","data":{}})", "" },
        { "empty op", R"({"op":"","data":{}})", "" },
    };
    auto srv = ZorApplication::instance()->pushService();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A non-empty error means exactly one error line containing it; an empty one means a
        // silent drop.
        expectDropped(*srv, row.text, row.error);
    }
}

// Hostile frames: nesting just over and far over the parse's bound, numbers
// beyond every range where counts are read, and wrong types. Each is dropped
// with the usual error line, or read by the records' rules to a defined
// value; none may crash the service (the sanitizer build runs this too).
TEST(PushService, HostileFramesAreDroppedOrReadToDefinedValues)
{
    // Builds a news frame whose data is the nested text from NestedJson::objects. The rows call it
    // with 127 and 128 to sit on either side of the bound, and with 8,000 far beyond it.
    auto nestedData = [](int levels) { return R"({"op":"news","data":)" + NestedJson::objects(levels) + "}"; };
    // The same for nested arrays under any operation, used both where a list belongs
    // (accredit_device) and where a record belongs (news).
    auto nestedArray = [](const std::string& op, int levels) {
        return R"({"op":")" + op + R"(","data":)" + NestedJson::arrays(levels) + "}";
    };
    struct Row {
        const char* name;
        std::string text;
        std::string error;       // expected in the error line; empty: read, no error line
        std::string signal = {}; // when read
        json expected = nullptr;
    };
    // Worked numbers for the count rows: 1e10 = 2 × 4294967296 + 1410065408, and 1410065408 is
    // below 2^31, so it stays positive. 1e30 and 2^64 take the 64-bit maximum, whose low 32 bits
    // are all ones, hence -1. -1e300 takes the 64-bit minimum, whose low 32 bits are all zero,
    // hence 0. The time member is 64-bit and keeps the maximum itself.
    const std::vector<Row> rows {
        // The frame itself is one level, its data the next: 127 levels below
        // "data" are the most a frame can hold.
        { "nesting at the bound", nestedData(127), "", "sigPushNews",
          { { "id", "" }, { "content", "" }, { "valid_end_time", 0 } } },
        { "nesting one over the bound", nestedData(128), "nesting deeper than 128 levels" },
        { "data nested 8,000 levels (16 KB)", nestedData(8000), "nesting deeper than 128 levels" },
        { "a list nested 100,000 levels", nestedArray("accredit_device", 100000), "nesting deeper than 128 levels" },
        { "unterminated deep nesting", R"({"op":"news","data":)" + std::string(50000, '['),
          "nesting deeper than 128 levels" },
        // Counts are ints: a huge number keeps the low 32 bits of its 64-bit
        // reading, as in every record.
        { "count 1e10", R"({"op":"read_msgs","data":{"no_read_num":1e10}})", "", "sigPushReadMsgs",
          { { "no_read_num", 1410065408 } } },
        { "count 1e30", R"({"op":"read_msgs","data":{"no_read_num":1e30}})", "", "sigPushReadMsgs",
          { { "no_read_num", -1 } } },
        { "count -1e300", R"({"op":"read_msgs","data":{"no_read_num":-1e300}})", "", "sigPushReadMsgs",
          { { "no_read_num", 0 } } },
        { "count beyond 64 bits", R"({"op":"read_msgs","data":{"no_read_num":18446744073709551616}})", "",
          "sigPushReadMsgs", { { "no_read_num", -1 } } },
        { "time 1e30", R"({"op":"news","data":{"id":"n","valid_end_time":1e30}})", "", "sigPushNews",
          { { "id", "n" }, { "content", "" }, { "valid_end_time", std::numeric_limits<std::int64_t>::max() } } },
        // Beyond a double: the text is unreadable.
        { "count 1e400", R"({"op":"read_msgs","data":{"no_read_num":1e400}})", "number overflow" },
        { "count -1e400", R"({"op":"read_msgs","data":{"no_read_num":-1e400}})", "number overflow" },
        { "count NaN", R"({"op":"read_msgs","data":{"no_read_num":NaN}})", "parse error" },
        { "count an array", R"({"op":"read_msgs","data":{"no_read_num":[1]}})", "type must be number, but is array" },
        { "data a deep list where a record goes", nestedArray("news", 100), "", "sigPushNews",
          { { "id", "" }, { "content", "" }, { "valid_end_time", 0 } } },
    };
    auto srv = ZorApplication::instance()->pushService();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty error means the row must still be read to its defined record; any other row
        // must be dropped with that error.
        if (row.error.empty())
            expectRead(*srv, row.text, row.signal, row.expected);
        else
            expectDropped(*srv, row.text, row.error);
    }
}

// A syntax error inside a frame that carries a secret: the parser's message
// would quote the text it stopped at, so that part stays out of the log.
TEST(PushService, ParseErrorsDoNotQuoteTheFrame)
{
    // The first frame ends inside the token's string and the second has the token unquoted. Both
    // are parse errors whose library messages would otherwise quote the last characters read.
    auto srv = ZorApplication::instance()->pushService();
    LogCapture log;
    Recorder rec(*srv);
    srv->onPushMessage(R"({"op":"upload_log","data":{"user_id":"u1","token":"tok-7c41a9)");
    srv->onPushMessage(R"({"op":"upload_log","data":{"token":tok-7c41a9}})");
    EXPECT_TRUE(rec.emissions.empty());
    // Both frames must still produce the usual error line, starting with the library's exception
    // id, so the message is shortened rather than suppressed.
    EXPECT_EQ(log.count("push data err [json.exception.parse_error"), 2u) << log.text();
    EXPECT_FALSE(log.contains("tok-7c41a9")) << log.text();
    // "last read" is the library's phrase before the quoted text. Its absence shows the whole
    // quoted part is cut, not only this particular token.
    EXPECT_FALSE(log.contains("last read")) << log.text();
}

// The service keeps nothing between frames: a bad frame does not disturb the
// next one, and the same frame twice emits twice.
TEST(PushService, FramesAreIndependent)
{
    auto srv = ZorApplication::instance()->pushService();
    // One recorder spans all four calls, so the emission list shows how the frames interleave.
    Recorder rec(*srv);
    srv->onPushMessage(R"({"op":"news","data":{"id":"n1","content":"A","valid_end_time":5}})");
    // Truncated text: dropped with an error line, and it must leave nothing behind that changes
    // how the next frame is read.
    srv->onPushMessage(R"({"op":"news","data":{"id":)");
    srv->onPushMessage(R"({"op":"news_removed","data":{"id":"n1"}})");
    srv->onPushMessage(R"({"op":"news_removed","data":{"id":"n1"}})");
    // Three emissions: the truncated frame gives none, and the repeated news_removed is not merged
    // into one.
    ASSERT_EQ(rec.emissions.size(), 3u);
    EXPECT_EQ(rec.emissions[0].signal, "sigPushNews");
    EXPECT_EQ(rec.emissions[1].signal, "sigPushNewsRemoved");
    EXPECT_EQ(rec.emissions[2].signal, "sigPushNewsRemoved");
    // The repeat carries its full record again, not an empty or stale one.
    EXPECT_EQ(rec.emissions[2].payload, (json { { "id", "n1" } }));
}

// The application owns one service for its whole life, reached as PushSrv.
TEST(PushService, TheApplicationOwnsOneImplementation)
{
    auto a = ZorApplication::instance()->pushService();
    auto b = ZorApplication::instance()->pushService();
    ASSERT_TRUE(a);
    // Both lookups yield the same object, not a new service per call.
    EXPECT_EQ(a.get(), b.get());
    // The returned pointer has the PushSrv type, while the object behind it is a PushSrvImpl.
    EXPECT_NE(dynamic_cast<PushSrvImpl*>(a.get()), nullptr);
    // The runtime meta-object is PushSrvImpl's own, while signalName reads PushSrv's static
    // meta-object, whose signal order is what the first test checks.
    EXPECT_STREQ(a->metaObject()->className(), "PushSrvImpl");
    // No QObject parent, so no Qt parent deletes the service; its lifetime is not tied to the
    // object tree.
    EXPECT_EQ(a->parent(), nullptr);
}
