#pragma once
// The one rule for addresses that carry a credential or decide where the API
// goes. Such an address is https, so no token travels in the clear; a link
// the client fills with the user's token goes, in addition, only to the
// scheme, host and port of one of the operator's own addresses.
#include <string>
#include <string_view>

class QUrl;

namespace LinkRules {

enum class Use {
    // Carries a token already (a snapshot address) or names where the API
    // and its lists come from (the candidate domain list): https only.
    Credential,
    // Is to be filled with the user's token: https on an own origin.
    TokenLink,
};

// True when url may be used so. A refusal is logged as a warning naming
// field (the setting or server field it came from) with the scheme, host
// and port only: never the path, the query or a token.
bool allow(const std::string& url, Use use, std::string_view field);

// The operator's own origins: the environment's API and web hosts in use
// and its default pair, each as https with its port (443 when none).
bool isOwnOrigin(const QUrl& url);

}
