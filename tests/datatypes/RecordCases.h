#pragma once
// Table-driven reading of records: each case is a JSON text, what reading it
// gives (checked member by member by the case) or the type error it throws,
// and how many keys the reader reported missing.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LogCapture.h"

namespace RecordCases {

constexpr const char* kCommonRead = "CommonDataType::from_json";
constexpr const char* kPushRead = "PushDataType::from_json";

template <class T>
struct ReadCase {
    ReadCase(std::string name, std::string text, size_t missing, std::function<void(const T&)> check = {},
             std::string error = {})
        : name(std::move(name))
        , text(std::move(text))
        , missing(missing)
        , check(std::move(check))
        , error(std::move(error))
    {
    }

    std::string name;
    std::string text;
    size_t missing;                      // "key doesn't exist" lines
    std::function<void(const T&)> check; // on the record read, or left after the error
    std::string error;                   // start of the type error's message; empty: no error
};

// The keys reported missing, in the order of the log.
inline std::vector<std::string> missingKeys(const LogCapture& log, const std::string& func)
{
    const std::string prefix = "trace|" + func + "|key doesn't exist ";
    std::vector<std::string> keys;
    const std::string text = log.text();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0)
            keys.push_back(line.substr(prefix.size()));
        start = end + 1;
    }
    return keys;
}

// Reads each case through the JSON library (get_to, so the reader is found by
// argument-dependent lookup) into a default-constructed record.
template <class T>
void run(const std::vector<ReadCase<T>>& cases, const std::string& func = kCommonRead)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json j = nlohmann::json::parse(c.text);
        T record;
        LogCapture log;
        if (c.error.empty()) {
            j.get_to(record);
        } else {
            try {
                j.get_to(record);
                ADD_FAILURE() << "no type error";
            } catch (const nlohmann::json::type_error& e) {
                EXPECT_EQ(e.id, 302);
                EXPECT_THAT(e.what(), ::testing::StartsWith("[json.exception.type_error.302] " + c.error));
            }
        }
        if (c.check)
            c.check(record);
        EXPECT_EQ(missingKeys(log, func).size(), c.missing) << log.text();
        EXPECT_EQ(log.count("\n"), c.missing) << "nothing else is logged: " << log.text();
    }
}

} // namespace RecordCases
