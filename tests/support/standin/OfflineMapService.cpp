/*
 * Serves the map vendor's script to the client's map page from a data file, filling in the search
 * table and city centre held in a shared, mutex-guarded State that the setters change. The route
 * copies that State under the lock and does its checks and file reading after releasing it.
 * locationsSet is a static reader over captured gateway frames and touches no State.
 */
#include "OfflineMapService.h"

#include <mutex>
#include <regex>
#include <sstream>

#include "OperatorStandIn.h"
#include "StandInDefaults.h"

namespace StandIn {

struct OfflineMapService::State {
    std::mutex mutex;
    nlohmann::json searches = nlohmann::json::object();
    // Default centre, kept as longitude then latitude and sent as [lng, lat].
    double cityLng = 116.404;
    double cityLat = 39.915;
    // 0 serves normally; any other value becomes the status of a plain-text failure.
    int failStatus = 0;
};

OfflineMapService::OfflineMapService()
    : d(std::make_shared<State>())
{
}

OfflineMapService::~OfflineMapService() = default;

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Searching resumes after the inserted text, so a replacement that itself contains from is not
    // replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}

void OfflineMapService::install(OperatorStandIn& server)
{
    std::shared_ptr<State> s = d;
    server.on("GET", kScriptPath, [s](const Request& req) {
        std::string library;
        nlohmann::json searches;
        double lng = 0;
        double lat = 0;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            // The scripted failure is checked before the parameters, so it applies to invalid
            // requests too.
            if (s->failStatus != 0)
                return Reply::text("unavailable", "text/plain", s->failStatus);
            searches = s->searches;
            lng = s->cityLng;
            lat = s->cityLat;
        }
        const auto v = req.params.find("v");
        const auto ak = req.params.find("ak");
        static const std::regex keyForm("^[0-9a-f]{32}$");
        // Needs v exactly "2.0" and ak made of 32 lower-case hex digits; otherwise the answer is a
        // script holding only a comment.
        if (v == req.params.end() || v->second != "2.0" || ak == req.params.end()
            || !std::regex_match(ak->second, keyForm))
            return Reply::text("/* APP key invalid */", "application/javascript");
        if (!readText(defaultDataDir() + "/offline-map-api.js", library))
            return Reply::text("library missing", "text/plain", 500);
        replaceAll(library, "__SEARCH_TABLE__", searches.dump());
        replaceAll(library, "__CITY_CENTRE__", nlohmann::json::array({ lng, lat }).dump());
        Reply reply = Reply::text(library, "application/javascript");
        // Plain cipher is set only on the library reply; the error replies above keep the default.
        reply.cipher = Reply::Cipher::Plain;
        return reply;
    });
}

void OfflineMapService::setSearchResults(const std::string& keyword, nlohmann::json places)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->searches[keyword] = std::move(places);
}

void OfflineMapService::setCityCentre(double lng, double lat)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->cityLng = lng;
    d->cityLat = lat;
}

void OfflineMapService::failScript(int status)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failStatus = status;
}

std::vector<std::pair<double, double>> OfflineMapService::locationsSet(
    const std::vector<CloudPhoneService::Received>& frames, const std::string& deviceId)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& f : frames) {
        if (f.deviceId != deviceId)
            continue;
        // A frame that is not JSON parses to a discarded value and is skipped instead of throwing.
        const nlohmann::json j = nlohmann::json::parse(f.text, nullptr, false);
        if (!j.is_object() || j.value("op", "") != "input")
            continue;
        const std::string cmd = j["data"].value("cmd", "");
        std::istringstream in(cmd);
        std::string code;
        double lng = 0;
        double lat = 0;
        // Counts only commands whose first token is 13 followed by two numbers: "13 116.4 39.9"
        // gives (116.4, 39.9), while "13 x" is skipped.
        if (in >> code && code == "13" && in >> lng >> lat)
            out.emplace_back(lng, lat);
    }
    return out;
}

}
