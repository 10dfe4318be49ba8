#pragma once
// Server path templates hold named placeholders in braces ("{device_id}").
// Each request group declares its templates in namespace EndpointPaths.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace EndpointPaths {

// One placeholder's value: text is percent-encoded as a path segment (so a
// value can never add a segment, a query or a fragment); integers go in as
// decimal.
struct Arg {
    Arg(const char* n, std::string v);
    Arg(const char* n, const char* v);
    Arg(const char* n, int v);
    Arg(const char* n, int64_t v);
    const char* name;
    std::string value;
};

// Fills every "{name}" of the template with its argument. A placeholder with
// no argument is left as it stands.
std::string format(const std::string& pathTemplate, std::initializer_list<Arg> args);

// Percent-encodes everything but RFC 3986 unreserved characters.
std::string encodeSegment(const std::string& value);

}
