#pragma once
// What the redeem centre's two code pages (new devices, renewal) share: the
// page interface their view models drive, and the end of a redeem request.
#include <string>
#include <vector>

#include "ResponseBase.h"

namespace RedeemExchange {

// The operations of a code page; each page's Delegate is one.
class CodePage {
public:
    virtual void showLoading(bool show) = 0;
    // Marks these codes in the editor as refused (none: clears the marks).
    virtual void markInvalidCodes(std::vector<std::string> codes) = 0;
    // The number of codes allowed at once.
    virtual void setMaxCount(int count) = 0;

protected:
    ~CodePage() = default;
};

// Ends a redeem request on the page: the overlay goes, the answer shows as a
// toast ("msg" on success, or our own words when it is empty; else the
// server's message, the Chinese one when there is one), and the refused codes
// are marked. The editor's text stays, so the user can correct the red lines
// and send again. A success has the device list reloaded so the devices show.
// Logs counts only: the codes are secrets.
void finish(CodePage* page, const ResponseBase& resp, const std::string& msg, size_t sent,
            const std::vector<std::string>& invalidCodes);

}
