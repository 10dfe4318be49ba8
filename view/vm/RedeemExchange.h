#pragma once
// The end of a redeem request, alike for new devices and renewals.
#include <string>
#include <vector>

#include "ResponseBase.h"

namespace RedeemExchange {

// Shows the server's answer as a toast: "msg" on success, else its message
// (the Chinese one when there is one). A success, also one that lists
// refused codes, granted or extended devices: the device list is reloaded so
// they show. Logs counts only: the codes are secrets.
void announce(const ResponseBase& resp, const std::string& msg, size_t sent,
              const std::vector<std::string>& invalidCodes);

}
