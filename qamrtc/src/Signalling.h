#pragma once
// The module's own signalling text: what the view sends through its message
// sender, and how it reads the SDP out of what it is given.
#include <string>

#include "QamRtc/Export.h"

namespace QamRtc::detail {

// {"op": type, "data": {"type": type, "sdp": sdp}}, compact.
QAMRTC_EXPORT std::string signallingText(const std::string& type, const std::string& sdp);

// The SDP carried by a text: the text itself when it is SDP ("v=" first), else
// "sdp" of a JSON object, of its "data" object, or "data" when that is text.
// "" when none is found.
QAMRTC_EXPORT std::string sdpFromText(const std::string& text);

}
