/*
 * Fills the group list from the "groups" and "my_devices_count" keys through keyMembers, with
 * every read traced under this method's name.
 */
#include "CommonRespGroup.h"

#include "ResponseParse.h"

void GetDeviceGroupsListResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetDeviceGroupsListResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "groups", groups, kFunc);
        JsonRules::read(src, "my_devices_count", my_devices_count, kFunc);
    });
}
