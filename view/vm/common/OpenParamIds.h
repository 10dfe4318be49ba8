#pragma once
#include <optional>
#include <string>
#include <vector>

#include "OpenParams.h"

// The open parameter key read as the JSON text of an array of strings (device
// ids). Nothing when the key is missing, the text is not JSON or the value is
// not an array of strings; *error then says why.
std::optional<std::vector<std::string>> readIdList(const OpenParams& params, const std::string& key,
                                                   std::string* error = nullptr);
