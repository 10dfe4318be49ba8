#pragma once
// Responses of the server operations: configuration, upgrade, diagnostics, media and uploads.
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "AccountRecords.h"
#include "DeviceRecords.h"
#include "ResponseBase.h"

// Server-side settings of the asked groups, keyed "<group>_<setting>".
struct GroupCustomizeSettingsResp : ResponseBase {
    std::unordered_map<std::string, std::string> settings;
    void parseResp(const nlohmann::json& body) override;
};

// The newest client version on offer.
struct CheckUpgradeResp : ResponseBase {
    CommonDataType::VersionInfo body;
    void parseResp(const nlohmann::json& answer) override;
};

struct PostErrorCodeResp : ResponseBase {
};

struct PostNetworkTestResp : ResponseBase {
};

// The media servers the speed tests measure; the answer is a JSON array.
struct GetMediaServersResp : ResponseBase {
    std::vector<CommonDataType::MediaServer> body;
    void parseResp(const nlohmann::json& answer) override;
};

// The media server's session description for a device's stream.
struct MediaServerSdpResp : ResponseBase {
    std::string sdp;
    std::string ticket;
    void parseResp(const nlohmann::json& answer) override;
};

struct UploadLogResp : ResponseBase {
};

struct UploadedLogResp : ResponseBase {
};

// A token of the file platform for one upload.
struct UploadTokensResp : ResponseBase {
    std::string token;
    void parseResp(const nlohmann::json& answer) override;
};
