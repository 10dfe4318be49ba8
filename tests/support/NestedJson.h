#pragma once
// Texts nested many levels deep, for the hostile-input tests of everything
// that parses text from outside.
#include <string>

namespace NestedJson {

// levels containers, each the only member of the one around it: arrays when
// open is "[", objects when open is "{\"k\":", around inner.
inline std::string nested(int levels, const std::string& open, const std::string& close,
                          const std::string& inner = "0")
{
    std::string text;
    text.reserve(static_cast<size_t>(levels) * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < levels; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

// levels empty-ended arrays: "[[...[]...]]".
inline std::string arrays(int levels)
{
    return nested(levels - 1, "[", "]", "[]");
}

// levels objects: {"k":{"k":...0...}}.
inline std::string objects(int levels)
{
    return nested(levels, "{\"k\":", "}");
}

}
