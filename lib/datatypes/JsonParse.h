#pragma once
// The one way text from outside (server answers, socket frames, stored
// settings, files other programs wrote) becomes JSON. Copying, dumping,
// comparing and masking a value all recurse once per level of nesting, so a
// small text nested thousands of levels deep would overflow the stack there;
// the parse refuses such text up front. Real messages stay far below the
// bound.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace JsonRules {

// Deepest nesting of arrays and objects accepted: a value inside kMaxDepth
// containers is read, one more container is refused.
inline constexpr int kMaxDepth = 128;

// Parses text strictly (no comments, nothing after the value). Text nested
// deeper than kMaxDepth throws the library's parse_error, as unreadable text
// does; a number beyond the range of a double throws its out_of_range (406).
// Both are nlohmann::json::exception, so callers treat them as one failure.
nlohmann::json parse(std::string_view text);

// As parse, but a failure gives a discarded value (is_discarded()) instead of
// an exception.
nlohmann::json parseOrDiscarded(std::string_view text) noexcept;

} // namespace JsonRules
