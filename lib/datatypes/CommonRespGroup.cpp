#include "CommonRespGroup.h"

#include "ResponseParse.h"

namespace {

// A success answer whose members cannot be read is no usable answer: the
// response fails and says why. An error answer keeps the server's message.
void failUnreadable(ResponseBase& resp, const char* what)
{
    if (!resp.ok)
        return;
    resp.ok = false;
    resp.errmsg = std::string("invalid response: ") + what;
}

template <class ReadKeys>
void readKeys(ResponseBase& resp, const nlohmann::json& answer, const char* func, ReadKeys read)
{
    ResponseParse::keyMembers(resp, answer, func, [&](const nlohmann::json& src) {
        try {
            read(src);
        } catch (const nlohmann::json::exception& e) {
            failUnreadable(resp, e.what());
            throw;
        }
    });
}

}

void GetDeviceGroupsListResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetDeviceGroupsListResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "groups", groups, kFunc);
        JsonRules::read(src, "my_devices_count", my_devices_count, kFunc);
    });
}
