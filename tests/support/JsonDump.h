#pragma once
// Records written back as JSON, so that a test compares a whole record or
// list in one expectation and a failure shows every member.
#include <nlohmann/json.hpp>

namespace JsonDump {

// The elements of list as a JSON array, each written by write (a test's
// dump overload for the element type, say).
template <class List, class Write>
nlohmann::json arrayOf(const List& list, Write&& write)
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : list)
        out.push_back(write(item));
    return out;
}

}
