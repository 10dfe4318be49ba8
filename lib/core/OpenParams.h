#pragma once
#include <string>
#include <unordered_map>

// Open parameters of a window or view: text keys to text values, always
// passed by value. The view manager hands a copy to the window, the window
// keeps it and hands a copy to its view model's init.
using OpenParams = std::unordered_map<std::string, std::string>;
