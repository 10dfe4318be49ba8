#pragma once
// The end of a redeem request, alike for new devices and renewals.
#include <string>
#include <vector>

#include "ResponseBase.h"

namespace RedeemExchange {

// Shows the server's answer as a toast: "msg" on success, else its message
// (the Chinese one when there is one). Reloads the device list when devices
// may have been granted or extended: on success, and on a refusal that
// rejected fewer distinct codes than were sent (a mixed batch redeems the
// valid codes). The codes themselves are never logged.
void announce(const ResponseBase& resp, const std::string& msg, const std::vector<std::string>& sentCodes,
              const std::vector<std::string>& invalidCodes);

}
