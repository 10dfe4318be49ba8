#pragma once
// Server operations: configuration, upgrade, diagnostics, media and uploads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CommonRespConfig.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kGroupCustomizeSettings = "/api/v1/group-customize-settings";
// Signed-out clients ask on the version-1 path, signed-in ones on version 2.
inline const std::string kCurrentVersionV1 = "/api/v1/versions/@current";
inline const std::string kCurrentVersionV2 = "/api/v2/versions/@current";
inline const std::string kClientErrors = "/api/v2/client-errors";
inline const std::string kNetworkTests = "/api/v2/network-tests";
inline const std::string kMediaServers = "/api/v2/media-servers";
inline const std::string kMediaServerSdp = "/api/v2/media-server-sdp";
inline const std::string kUploadLog = "/api/v2/upload_log";
inline const std::string kUploadedLog = "/api/v1/uploaded-log";
inline const std::string kUploadTokens = "/api/v2/upload-tokens";
}

class ConfigRequests : public RequestFactory {
public:
    // The package name the version check asks about.
    static constexpr const char* kPackageName = "com.korvane.pc.cloudphone";

    // The server-side settings of the given groups.
    void groupCustomizeSettings(std::vector<std::string> groups,
                                std::function<void(const GroupCustomizeSettingsResp&)> callback);
    // The newest version on offer for this build's id and channel.
    void checkUpgrade(bool signedIn, std::function<void(const CheckUpgradeResp&)> callback);
    // Reports a client error; jsonText is the report as JSON text. Text that
    // is not JSON is logged and the report goes out without a body.
    void postErrorCode(std::string jsonText, std::function<void(const PostErrorCodeResp&)> callback);
    void postNetworkTest(nlohmann::json report, std::function<void(const PostNetworkTestResp&)> callback);
    void getMediaServers(std::function<void(const GetMediaServersResp&)> callback);
    void sendMediaServerSdp(std::string sdp, std::string deviceId, std::string quality,
                            std::function<void(const MediaServerSdpResp&)> callback);
    // Announces a client log (no body).
    void uploadLog(std::function<void(const UploadLogResp&)> callback);
    // Reports a finished log upload; the times are epoch seconds.
    void uploadedLog(std::string userId, std::string url, uint64_t beginTime, uint64_t endTime, std::string ext,
                     std::function<void(const UploadedLogResp&)> callback);
    // An upload token of the file platform; an empty scene sends no body.
    void uploadTokens(std::string scene, std::function<void(const UploadTokensResp&)> callback);
};
