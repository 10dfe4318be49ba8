#pragma once
// The map vendor's script host as the stand-in plays it, for the client's
// virtual-location map page: GET "/api?v=2.0&ak=<key>" answers an offline map
// library (data/offline-map-api.js) whose local searches answer from a table
// set here. A request without version 2.0 and a key of 32 lower-case hex
// digits gets a script that defines nothing, as the vendor's error answer
// leaves the page without a map. Also reads, from the gateway frames the
// client sent, the GPS positions it gave a device ("13 <lng> <lat>").
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "CloudPhoneService.h"

namespace StandIn {

class OperatorStandIn;

class OfflineMapService {
public:
    static constexpr const char* kScriptPath = "/api";
    // The key the tests configure; any 32 lower-case hex digits pass.
    static constexpr const char* kAccessKey = "0123456789abcdef0123456789abcdef";

    OfflineMapService();
    ~OfflineMapService();

    // The script route on server (server must outlive the calls).
    void install(OperatorStandIn& server);

    // Search results for one keyword: an array of
    // {"title", "address", "point": [lng, lat]}; unknown keywords fail.
    void setSearchResults(const std::string& keyword, nlohmann::json places);
    void setCityCentre(double lng, double lat);
    // Later script requests fail with that status (0: serve again).
    void failScript(int status);

    // The positions given to deviceId, in order, from "input" frames.
    static std::vector<std::pair<double, double>> locationsSet(const std::vector<CloudPhoneService::Received>& frames,
                                                               const std::string& deviceId);

private:
    struct State;
    std::shared_ptr<State> d;
};

}
