/*
 * Builds request paths. Text arguments are percent-encoded once, in Arg's constructor, and format
 * splices the stored values into the "{name}" placeholders of a template while scanning it left to
 * right.
 */
#include "EndpointPaths.h"

namespace EndpointPaths {

Arg::Arg(const char* n, std::string v)
    : name(n)
    , value(encodeSegment(v))
{
}

// A null text counts as an empty value, which format then inserts as nothing.
Arg::Arg(const char* n, const char* v)
    : Arg(n, std::string(v ? v : ""))
{
}

// Decimal digits and a minus sign are all unreserved, so integers need no encoding.
Arg::Arg(const char* n, int v)
    : name(n)
    , value(std::to_string(v))
{
}

Arg::Arg(const char* n, int64_t v)
    : name(n)
    , value(std::to_string(v))
{
}

std::string encodeSegment(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            // Every other byte becomes %XY from its high and low nibble: '/' (0x2F) gives "%2F"
            // and a space gives "%20".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    // "." and ".." as a whole segment would walk up the path.
    if (out == "." || out == "..")
        out = out == "." ? "%2E" : "%2E%2E";
    return out;
}

std::string format(const std::string& pathTemplate, std::initializer_list<Arg> args)
{
    std::string out;
    out.reserve(pathTemplate.size() + 16);
    size_t i = 0;
    while (i < pathTemplate.size()) {
        const size_t open = pathTemplate.find('{', i);
        if (open == std::string::npos) {
            out.append(pathTemplate, i, std::string::npos);
            break;
        }
        const size_t close = pathTemplate.find('}', open);
        // An opening brace with no closing one is copied, together with the rest of the template,
        // as plain text.
        if (close == std::string::npos) {
            out.append(pathTemplate, i, std::string::npos);
            break;
        }
        out.append(pathTemplate, i, open - i);
        const std::string name = pathTemplate.substr(open + 1, close - open - 1);
        const Arg* found = nullptr;
        // There is no break, so when a name appears twice the last matching argument wins.
        for (const Arg& a : args) {
            if (name == a.name)
                found = &a;
        }
        if (found)
            out += found->value;
        else
            out.append(pathTemplate, open, close - open + 1);
        i = close + 1;
    }
    return out;
}

}
