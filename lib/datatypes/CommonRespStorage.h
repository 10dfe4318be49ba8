#pragma once
// Responses of the server operations: cloud disk.
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "ResponseBase.h"
#include "StorageRecords.h"

// The check of a file before its upload: "code" 0 means it may go up.
struct ShareStorageFileCheckResp : ResponseBase {
    int32_t code = -1;
    void parseResp(const nlohmann::json& body) override;
};

// One page of the cloud disk, read from the whole answer.
struct ShareStorageFileListResp : ResponseBase {
    CommonDataType::ShareStorageFileList file_list;
    void parseResp(const nlohmann::json& body) override;
};

// The jobs below only say whether the server took them; their progress is
// pushed later.
struct ShareStorageDeleteResp : ResponseBase {
};

struct ShareStorageDownloadResp : ResponseBase {
};

struct ShareStorageInstallResp : ResponseBase {
};

struct ShareStoragePushResp : ResponseBase {
};
