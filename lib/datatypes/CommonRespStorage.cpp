/*
 * Fills the cloud-disk responses: the file check reads one key through a callback, and the file
 * list is read whole into one record.
 */
#include "CommonRespStorage.h"

#include "ResponseParse.h"

void ShareStorageFileCheckResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ShareStorageFileCheckResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "code", code, func);
    });
}

void ShareStorageFileListResp::parseResp(const nlohmann::json& body)
{
    ResponseParse::wholeBody(*this, body, "ShareStorageFileListResp::parseResp", file_list);
}
