#pragma once
// Table-driven checks of server operations against the local operator
// stand-in. Each row runs one request function, then compares what reached
// the stand-in (method, path, decoded query, deciphered body) with the row and
// checks the typed response that the callback received. A row may script its
// own answer in place of the default one of the data files.
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "LogCapture.h"
#include "OperatorStandIn.h"
#include "StandInDefaults.h"
#include "StandInFixture.h"

class OpsTableB : public StandInFixture {
public:
    using StandInFixture::call;

    struct Row {
        std::string name;
        // Calls the request function, waits for its callback and checks the
        // response (built with op<Resp>()).
        std::function<void(OpsTableB&)> run;
        std::string method;
        std::string path;                          // as the stand-in received it
        std::map<std::string, std::string> query;  // decoded; empty: no query at all
        std::optional<nlohmann::json> body;        // deciphered, compared whole; none: no body
        // Answer for this row in place of the default: route pattern and reply.
        std::optional<std::pair<std::string, StandIn::Reply>> answer {};
        std::vector<std::string> logs {};          // texts the captured log must hold
    };

    // A row's run: sends through send and hands the typed response to check.
    //   op<DeviceReplaceResp>([](auto cb) { CommonRequest().deviceReplace({"dev-1001"}, true, cb); },
    //                         [](const DeviceReplaceResp& r) { EXPECT_TRUE(r.ok); })
    template <class Resp>
    static std::function<void(OpsTableB&)> op(std::function<void(std::function<void(const Resp&)>)> send,
                                              std::function<void(const Resp&)> check)
    {
        return [send = std::move(send), check = std::move(check)](OpsTableB& t) {
            check(t.call<Resp>(send));
        };
    }

    // The stand-in's error envelope; it always carries "data" (null when none given).
    static std::pair<std::string, StandIn::Reply> errorAnswer(std::string route, int status, int errcode,
                                                              const std::string& errmsg, const std::string& errmsgcn,
                                                              const nlohmann::json& data = nullptr)
    {
        return { std::move(route), StandIn::Reply::error(status, errcode, errmsg, errmsgcn, data) };
    }

    static std::pair<std::string, StandIn::Reply> jsonAnswer(std::string route, const nlohmann::json& body,
                                                             int status = 200)
    {
        return { std::move(route), StandIn::Reply::json(body, status) };
    }

    void runRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            runRow(row);
        }
    }

private:
    void runRow(const Row& row)
    {
        if (row.answer)
            server.reply(row.method, row.answer->first, row.answer->second);
        server.clearRequests();
        {
            LogCapture log;
            row.run(*this);
            for (const auto& text : row.logs)
                EXPECT_TRUE(log.contains(text)) << "log lacks \"" << text << "\":\n" << log.text();
        }
        if (row.answer)
            StandIn::installDefaults(server);

        std::vector<StandIn::Request> hits;
        std::ostringstream seen;
        for (const auto& r : server.requests()) {
            seen << "  " << r.method << " " << r.path << "\n";
            if (r.method == row.method && r.path == row.path)
                hits.push_back(r);
        }
        ASSERT_EQ(hits.size(), 1u) << "one " << row.method << " " << row.path << " expected; received:\n"
                                   << seen.str();
        const StandIn::Request& req = hits.front();

        const std::multimap<std::string, std::string> query(row.query.begin(), row.query.end());
        EXPECT_EQ(req.params, query) << "raw query: " << req.query;
        if (row.query.empty()) {
            EXPECT_EQ(req.query, "");
        }

        if (row.body) {
            const nlohmann::json got = req.json();
            EXPECT_EQ(got, *row.body) << "sent: " << req.plainBody;
        } else {
            EXPECT_EQ(req.plainBody, "");
        }
    }
};
