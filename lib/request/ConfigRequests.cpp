/*
 * Builds the requests for configuration, upgrade checks, error and network reports, media servers
 * and log uploads. Each method fills a JSON body or a query, creates the request with its typed
 * callback and sends it with post or get on a path passed through EndpointPaths::format with no
 * fields. checkUpgrade picks its path by sign-in state. postErrorCode and uploadTokens keep the
 * request in a variable so that the body can be set conditionally; either may post without a body.
 * uploadLog always does.
 */
#include "ConfigRequests.h"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "Log.h"

void ConfigRequests::groupCustomizeSettings(std::vector<std::string> groups,
                                            std::function<void(const GroupCustomizeSettingsResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    // groups is copied into the array; an empty vector sends an empty array.
    body["groups"] = groups;
    createRequest<GroupCustomizeSettingsResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kGroupCustomizeSettings, {}));
}

void ConfigRequests::checkUpgrade(bool signedIn, std::function<void(const CheckUpgradeResp&)> callback)
{
    AppEnvironment* env = AppEnvironment::instance();
    QueryMap query;
    // The app id goes into the query as decimal text.
    query["version_code"] = fmt::format("{}", env->appId());
    query["package_name"] = kPackageName;
    query["zor_channel"] = env->channel();
    // Binding a reference is sound here: both branches name namespace-scope inline strings that
    // outlive the call.
    const std::string& path = signedIn ? EndpointPaths::kCurrentVersionV2 : EndpointPaths::kCurrentVersionV1;
    createRequest<CheckUpgradeResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::format(path, {}));
}

void ConfigRequests::postErrorCode(std::string jsonText, std::function<void(const PostErrorCodeResp&)> callback)
{
    LogicRequest request = createRequest<PostErrorCodeResp>(std::move(callback));
    try {
        // nlohmann::json::parse throws on text that is not JSON (an empty text, or "{"), and the
        // throw happens before setBody is reached, so the request stays without a body.
        request.setBody(nlohmann::json::parse(jsonText));
    } catch (const nlohmann::json::exception& e) {
        // The report still goes out, so the server at least counts it.
        LOG_AS("CommonRequest::postErrorCode", spdlog::level::err, "{}", e.what());
    }
    // Runs whether or not the parse succeeded.
    request.post(EndpointPaths::format(EndpointPaths::kClientErrors, {}));
}

void ConfigRequests::postNetworkTest(nlohmann::json report, std::function<void(const PostNetworkTestResp&)> callback)
{
    createRequest<PostNetworkTestResp>(std::move(callback))
        .setBody(std::move(report))
        .post(EndpointPaths::format(EndpointPaths::kNetworkTests, {}));
}

void ConfigRequests::getMediaServers(std::function<void(const GetMediaServersResp&)> callback)
{
    createRequest<GetMediaServersResp>(std::move(callback)).get(EndpointPaths::format(EndpointPaths::kMediaServers, {}));
}

void ConfigRequests::sendMediaServerSdp(std::string sdp, std::string deviceId, std::string quality,
                                        std::function<void(const MediaServerSdpResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["sdp"] = std::move(sdp);
    body["device_id"] = std::move(deviceId);
    body["quality"] = std::move(quality);
    createRequest<MediaServerSdpResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kMediaServerSdp, {}));
}

void ConfigRequests::uploadLog(std::function<void(const UploadLogResp&)> callback)
{
    // Sent with no body at all.
    createRequest<UploadLogResp>(std::move(callback)).post(EndpointPaths::format(EndpointPaths::kUploadLog, {}));
}

void ConfigRequests::uploadedLog(std::string userId, std::string url, uint64_t beginTime, uint64_t endTime,
                                 std::string ext, std::function<void(const UploadedLogResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["user_id"] = std::move(userId);
    body["url"] = std::move(url);
    // Both times go out as unsigned JSON numbers.
    body["begin_time"] = beginTime;
    body["end_time"] = endTime;
    body["ext"] = std::move(ext);
    createRequest<UploadedLogResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kUploadedLog, {}));
}

void ConfigRequests::uploadTokens(std::string scene, std::function<void(const UploadTokensResp&)> callback)
{
    LogicRequest request = createRequest<UploadTokensResp>(std::move(callback));
    // Only a non-empty scene produces the body {"scene": scene}; an empty one skips setBody
    // entirely.
    if (!scene.empty()) {
        nlohmann::json body = nlohmann::json::object();
        body["scene"] = std::move(scene);
        request.setBody(std::move(body));
    }
    request.post(EndpointPaths::format(EndpointPaths::kUploadTokens, {}));
}
