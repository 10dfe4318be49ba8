#pragma once
// Table-driven checks of server operations against the local stand-in. Each
// row sends one request through the real request functions and states what
// must reach the stand-in (method, path, decoded query, deciphered body) and
// what the response must hold once its callback has run.
//
//   { "getUserInfo",
//     op<GetUserInfoResp>([](auto cb) { CommonRequest().getUserInfo(cb); },
//                         [](const GetUserInfoResp& r) { EXPECT_EQ(r.body.user_id, "u-10001"); }),
//     "GET", "/api/v2/users/@me", {}, kNoBody }
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "LogCapture.h"
#include "StandInFixture.h"
#include "TestEnv.h"

namespace OpsTable {

using Json = nlohmann::json;
using Query = std::multimap<std::string, std::string>;

// What the callback saw: how often and where it ran, and the check of the
// response it was given.
struct Outcome {
    int calls = 0;
    bool afterReturn = false; // the request function had returned before the callback ran
    bool onGuiThread = false;
    std::function<void()> check;
};

using Send = std::function<void(const std::shared_ptr<Outcome>&)>;

// A row's request: fire calls the request function with the typed callback,
// check looks at the response.
template <class Resp>
Send op(std::function<void(std::function<void(const Resp&)>)> fire, std::function<void(const Resp&)> check)
{
    return [fire = std::move(fire), check = std::move(check)](const std::shared_ptr<Outcome>& out) {
        auto returned = std::make_shared<bool>(false);
        fire([out, check, returned](const Resp& r) {
            ++out->calls;
            out->afterReturn = *returned;
            out->onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            out->check = [r, check] { check(r); };
        });
        *returned = true;
    };
}

// The expected body: nullopt means the request carried no body at all.
using Body = std::optional<Json>;
inline const Body kNoBody = std::nullopt;

struct Row {
    std::string name;
    Send send;
    std::string method; // empty: nothing may reach the stand-in
    std::string path;   // as the stand-in decoded it
    Query query;        // exactly these pairs; empty: no query string at all
    Body body;          // exact deciphered body
    // Replaces default answers for this row only.
    std::function<void(StandIn::OperatorStandIn&)> script = nullptr;
    // Runs with the lines logged while the row ran.
    std::function<void(const LogCapture&)> log = nullptr;
};

// A script that answers method and route pattern (as the defaults name it)
// with body and status.
inline std::function<void(StandIn::OperatorStandIn&)> answer(std::string method, std::string pattern, Json body,
                                                             int status = 200)
{
    return [=](StandIn::OperatorStandIn& server) {
        server.reply(method, pattern, StandIn::Reply::json(body, status));
    };
}

inline bool isVersion2(const std::string& path)
{
    return path.rfind("/api/v2/", 0) == 0;
}

class OpsTableTest : public StandInFixture {
protected:
    void runRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Scripted answers of an earlier row never leak into this one.
            StandIn::installDefaults(server);
            if (row.script)
                row.script(server);
            server.clearRequests();

            auto out = std::make_shared<Outcome>();
            {
                std::optional<LogCapture> log;
                if (row.log)
                    log.emplace();
                row.send(out);
                ASSERT_TRUE(TestEnv::waitFor([&] { return out->calls > 0; }, 15000)) << "no answer";
                if (row.log)
                    row.log(*log);
            }
            EXPECT_EQ(out->calls, 1);
            EXPECT_TRUE(out->afterReturn) << "callback ran inside the request function";
            EXPECT_TRUE(out->onGuiThread);

            const std::vector<StandIn::Request> received = server.requests();
            if (row.method.empty()) {
                EXPECT_TRUE(received.empty()) << "a request went out: " << received.front().path;
            } else if (received.size() != 1) {
                ADD_FAILURE() << received.size() << " requests reached the stand-in";
            } else {
                checkRequest(row, received.front());
            }
            out->check();
        }
    }

private:
    static void checkRequest(const Row& row, const StandIn::Request& req)
    {
        EXPECT_EQ(req.method, row.method);
        EXPECT_EQ(req.path, row.path);
        EXPECT_EQ(req.params, row.query);
        if (row.query.empty()) {
            EXPECT_EQ(req.query, "");
        }
        // The bearer token goes to version-2 paths only.
        EXPECT_EQ(req.hasHeader("Authorization"), isVersion2(row.path));
        if (!row.body) {
            EXPECT_EQ(req.plainBody, "");
        } else {
            const Json got = Json::parse(req.plainBody, nullptr, false);
            EXPECT_FALSE(got.is_discarded()) << req.plainBody;
            EXPECT_EQ(got, *row.body) << "sent: " << req.plainBody;
        }
    }
};

}
