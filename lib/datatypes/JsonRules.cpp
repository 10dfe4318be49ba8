/*
 * Converts JSON values to C++ scalars under fixed rules and finds the keys of large objects
 * quickly. Integer readers take every numeric form, truncating floats and wrapping or saturating
 * out-of-range values; booleans and strings are taken only as themselves, otherwise the library's
 * type_error 302 is thrown. KeyOrder sorts a key list once; Reader matches it against one object
 * in a single sorted walk, and next hands the results out in declared order.
 */
#include "JsonRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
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
    // 2^63 is exact in a double, and casting anything at or beyond it is undefined; -2^63 itself
    // still converts, so only values below it saturate. E.g. 1e19 gives INT64_MAX and -3.9 gives
    // -3.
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
        // Values above INT64_MAX come out negative: 18446744073709551615 reads as -1.
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return truncateToInt64(v.get<double>());
    default:
        throwTypeError(v, "number");
    }
}

std::int32_t toInt32(const nlohmann::json& v)
{
    // Booleans read as 1 or 0 here, unlike in the 64-bit readers; the cast below keeps the low 32
    // bits, so 4294967297 reads as 1.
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
        // NaN fails both tests and goes through truncateToInt64, giving 0; a negative float
        // truncates and then wraps, so -1.5 reads as 18446744073709551615.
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
    // No number counts as a boolean here, although toInt32 accepts booleans.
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

namespace JsonRules {

KeyOrder::KeyOrder(std::initializer_list<const char*> keys)
{
    // The keys fill a fixed-size store, so a longer list throws length_error at construction,
    // which for a static list means on its first use.
    if (keys.size() > kMaxKeys)
        throw std::length_error("JsonRules::KeyOrder: too many keys");
    for (const char* k : keys)
        m_keys[m_size++] = k;
    std::iota(m_byteOrder.begin(), m_byteOrder.begin() + m_size, std::size_t { 0 });
    // Stable, so duplicate keys keep their declared order; the walk in Reader needs this ascending
    // order to match the object's own key order.
    std::stable_sort(m_byteOrder.begin(), m_byteOrder.begin() + m_size,
                     [this](std::size_t a, std::size_t b) { return m_keys[a] < m_keys[b]; });
}

Reader::Reader(const KeyOrder& keys, const nlohmann::json& j, const char* logFunc)
    : m_keys(keys)
    , m_logFunc(logFunc)
{
    if (!j.is_object())
        return;
    m_object = &j.get_ref<const nlohmann::json::object_t&>();
    // Both sides ascend, so each key costs about one comparison.
    auto at = m_object->begin();
    const auto end = m_object->end();
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const std::size_t i = keys.byteOrder()[n];
        const std::string_view key = keys.key(i);
        while (at != end && std::string_view(at->first) < key)
            ++at;
        // E.g. keys enabled, expire_time, ip against an object holding enabled and ip: enabled
        // matches, expire_time stops at ip and is absent, and ip matches.
        m_found[i] = at != end && std::string_view(at->first) == key ? &at->second : nullptr;
    }
}

const nlohmann::json* Reader::next(std::string_view key)
{
    if (!m_object)
        return nullptr;
    // m_next advances even on a miss, so one call out of step shifts every later call onto the
    // find path; the answers stay right, only slower.
    const std::size_t i = m_next++;
    if (i < m_keys.size() && m_keys.key(i) == key)
        return m_found[i];
    const auto found = m_object->find(key);
    return found == m_object->end() ? nullptr : &found->second;
}

} // namespace JsonRules
