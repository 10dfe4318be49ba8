#pragma once
// The reading and writing rules every JSON record follows. Include this only
// from the .cpp files that define record readers and writers.
//
// Reading, one call per key:
//   - a missing or null key (or a value that is not an object at all) leaves
//     the member as it is and logs "key doesn't exist {}" at trace level under
//     the caller's function name;
//   - otherwise the value is converted by the member's type and a value of the
//     wrong JSON type throws the library's type_error (302). The member is
//     assigned only after a successful conversion.
// Member conversions:
//   std::string          string only
//   int (32-bit)         any number; a boolean reads as 1 or 0
//   int64_t              any number
//   uint64_t             any number; a negative integer wraps modulo 2^64
//   double               any number
//   bool                 boolean only
//   std::vector<T>       array, each element converted by T's rule
//   a record             its own from_json (ADL), which treats a non-object
//                        value as "every key missing"
// A floating value read into an integer is truncated toward zero; values out
// of the 64-bit range saturate and NaN reads as 0 instead of being undefined.
// A 32-bit member keeps the low 32 bits of that 64-bit reading, as it does
// for an integer too large for it.
//
// Writing, one call per key: replaces any value already there, logging
// "key already exist {}, value {}" (old value as compact JSON) at trace level.
// The default object type keeps keys sorted, so output lists them in
// ascending byte order whatever the order of writing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace JsonRules {

namespace detail {

void logMissing(const char* key, const char* logFunc);
void logReplaced(const char* key, const nlohmann::json& old, const char* logFunc);

[[noreturn]] void throwTypeError(const nlohmann::json& v, const char* expected);

std::int32_t toInt32(const nlohmann::json& v);
std::int64_t toInt64(const nlohmann::json& v);
std::uint64_t toUInt64(const nlohmann::json& v);
double toDouble(const nlohmann::json& v);
bool toBool(const nlohmann::json& v);
std::string toString(const nlohmann::json& v);

template <class T>
struct IsVector : std::false_type { };
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type { };

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
void convert(const nlohmann::json& v, T& out)
{
    if constexpr (std::is_same_v<T, bool>) {
        out = toBool(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 4) {
        out = toInt32(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 8) {
        out = static_cast<T>(toInt64(v));
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) == 8) {
        out = static_cast<T>(toUInt64(v));
    } else if constexpr (std::is_same_v<T, double>) {
        out = toDouble(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = toString(v);
    } else if constexpr (IsVector<T>::value) {
        if (!v.is_array())
            throwTypeError(v, "array");
        T list;
        list.reserve(v.size());
        for (const auto& element : v) {
            typename T::value_type item {};
            convert(element, item);
            list.push_back(std::move(item));
        }
        out = std::move(list);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        static_assert(kAlwaysFalse<T>, "no JSON rule for this member type; add one in JsonRules");
    } else {
        // A record: its reader, found by argument-dependent lookup.
        from_json(v, out);
    }
}

} // namespace detail

// Reads j[key] into member by the member's rule (see above).
template <class T>
void read(const nlohmann::json& j, const char* key, T& member, const char* logFunc)
{
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end() && !it->is_null()) {
            T value {};
            detail::convert(*it, value);
            member = std::move(value);
            return;
        }
    }
    detail::logMissing(key, logFunc);
}

// The keys of one record in their reading order, with their byte order
// worked out once; made once per record type (a function-local static).
class KeyOrder {
public:
    static constexpr std::size_t kMaxKeys = 40;

    // More than kMaxKeys keys throw std::length_error.
    KeyOrder(std::initializer_list<const char*> keys);

    std::size_t size() const { return m_size; }
    std::string_view key(std::size_t i) const { return m_keys[i]; }
    // Positions in reading order, listed in the keys' byte order.
    const std::array<std::size_t, kMaxKeys>& byteOrder() const { return m_byteOrder; }

private:
    std::array<std::string_view, kMaxKeys> m_keys {};
    std::array<std::size_t, kMaxKeys> m_byteOrder {};
    std::size_t m_size = 0;
};

// The same rule as read, in the same order, for a record read in bulk (a
// device list's thousands of entries): one walk over the object's keys, which
// the default object type keeps sorted, finds every value up front instead
// of one tree search per key. A key asked out of the KeyOrder's sequence is
// still found, by a search.
//
//   static const JsonRules::KeyOrder kKeys { "name", "id" };
//   JsonRules::Reader in(kKeys, j, kRead);
//   in("name", r.name);
//   in("id", r.id);
class Reader {
public:
    Reader(const KeyOrder& keys, const nlohmann::json& j, const char* logFunc);

    template <class T>
    void operator()(const char* key, T& member)
    {
        if (const nlohmann::json* v = next(key); v && !v->is_null()) {
            T value {};
            detail::convert(*v, value);
            member = std::move(value);
            return;
        }
        detail::logMissing(key, m_logFunc);
    }

private:
    const nlohmann::json* next(std::string_view key);

    const KeyOrder& m_keys;
    const nlohmann::json::object_t* m_object = nullptr;
    std::array<const nlohmann::json*, KeyOrder::kMaxKeys> m_found {};
    std::size_t m_next = 0;
    const char* m_logFunc;
};

// One value converted by T's rule, for values that are not a record's member
// (a frame's code, say): the wrong JSON type throws type_error 302.
template <class T>
T as(const nlohmann::json& v)
{
    T value {};
    detail::convert(v, value);
    return value;
}

// Sets j[key] to value; j becomes an object when it was null.
template <class T>
void write(nlohmann::json& j, const char* key, const T& value, const char* logFunc)
{
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end() && !it->is_null())
            detail::logReplaced(key, *it, logFunc);
    }
    j[key] = value;
}

} // namespace JsonRules
