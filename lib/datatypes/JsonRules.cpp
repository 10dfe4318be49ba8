#include "JsonRules.h"

#include <cmath>
#include <limits>

#include "Log.h"
#include "utils.h"

namespace JsonRules::detail {

namespace {

// Truncation toward zero that stays defined for every double: NaN reads as 0
// and values beyond the 64-bit range saturate.
std::int64_t truncateToInt64(double d)
{
    if (std::isnan(d))
        return 0;
    constexpr double kTwoPow63 = 9223372036854775808.0;
    if (d >= kTwoPow63)
        return std::numeric_limits<std::int64_t>::max();
    if (d < -kTwoPow63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

}

void logMissing(const char* key, const char* logFunc)
{
    LOG_AS(logFunc, spdlog::level::trace, "key doesn't exist {}", key);
}

void logReplaced(const char* key, const nlohmann::json& old, const char* logFunc)
{
    // A secret's old value (a session token, say) never reaches the log, and
    // a log line must not throw on text that is not valid UTF-8.
    LOG_AS(logFunc, spdlog::level::trace, "key already exist {}, value {}", key,
           Util::isSecretKey(key) ? std::string("\"***\"")
                                  : old.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void throwTypeError(const nlohmann::json& v, const char* expected)
{
    // Same id and wording as the library's own conversions.
    throw nlohmann::json::type_error::create(
        302, std::string("type must be ") + expected + ", but is " + v.type_name(), &v);
}

std::int64_t toInt64(const nlohmann::json& v)
{
    switch (v.type()) {
    case nlohmann::json::value_t::number_integer:
        return v.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return truncateToInt64(v.get<double>());
    default:
        throwTypeError(v, "number");
    }
}

std::int32_t toInt32(const nlohmann::json& v)
{
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    return static_cast<std::int32_t>(toInt64(v));
}

std::uint64_t toUInt64(const nlohmann::json& v)
{
    switch (v.type()) {
    case nlohmann::json::value_t::number_unsigned:
        return v.get<std::uint64_t>();
    case nlohmann::json::value_t::number_integer:
        // Negative values wrap modulo 2^64.
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: {
        const double d = v.get<double>();
        constexpr double kTwoPow64 = 18446744073709551616.0;
        if (d >= kTwoPow64)
            return std::numeric_limits<std::uint64_t>::max();
        if (d >= 0)
            return static_cast<std::uint64_t>(d);
        return static_cast<std::uint64_t>(truncateToInt64(d));
    }
    default:
        throwTypeError(v, "number");
    }
}

double toDouble(const nlohmann::json& v)
{
    if (!v.is_number())
        throwTypeError(v, "number");
    return v.get<double>();
}

bool toBool(const nlohmann::json& v)
{
    if (!v.is_boolean())
        throwTypeError(v, "boolean");
    return v.get<bool>();
}

std::string toString(const nlohmann::json& v)
{
    if (!v.is_string())
        throwTypeError(v, "string");
    return v.get_ref<const std::string&>();
}

} // namespace JsonRules::detail
