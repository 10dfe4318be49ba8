#pragma once
#include <list>
#include <string>
#include <vector>

#include <QObject>
#include <nlohmann/json_fwd.hpp>

#include "Model.h"
#include "ModelType.h"

namespace Util {
struct GpuInfo;
}

// Where the analytics collector ("LogSink") is reached. Its addresses, tokens
// and the project secret are deployment configuration, kept in the settings
// store under "setting/analytics/<release|test>/..." and read afresh for
// every report. The built-in addresses use a reserved name that never
// resolves, and no credential is built in: an installation that reports
// analytics stores its own values.
class AnalyticsSettings {
public:
    enum class Outlet {
        Behavior, // behaviour events
        Network,  // network-quality reports
    };

    // production: environment 0 ("release"); every other environment is a
    // test deployment with values of its own.
    static std::string url(Outlet outlet, bool production);
    static void setUrl(Outlet outlet, bool production, const std::string& url);
    static std::string token(Outlet outlet, bool production);
    static void setToken(Outlet outlet, bool production, const std::string& token);
    // The shared secret of the analytics project, sent inside each record.
    static std::string secret(bool production);
    static void setSecret(bool production, const std::string& secret);
    // Forgets every stored value, so the defaults apply again.
    static void reset();
};

// Analytics and error reports. Behaviour events and network-quality reports
// go to the analytics collector, one request each from the worker pool;
// numbered client errors go to the program's own server. Nothing is queued or
// retried: a report that fails is logged and dropped.
class BehaviorModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = BehaviorModelType;

    explicit BehaviorModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Reports one event (a CommonKeys event name) with the caller's extra
    // data: null or an object. The record is built here; the post happens
    // later on the worker pool. Device members replace caller members of the
    // same name; an extra that is neither null nor an object is dropped with
    // a warning and the event is still reported.
    void OnBehavior(const std::string& action, const nlohmann::json& extra);

    // Posts the media module's connection statistics unchanged.
    void postNetworkReport(const nlohmann::json& report);

    // Sends a numbered client error: extra (null or an object) with "code"
    // set. Same rule as OnBehavior for any other extra.
    void postErrorCode(int code, const nlohmann::json& extra);

    // The device description carried by the sign-in and order requests:
    // {"udid", "os_name", "os_ver", "app_channel"}.
    nlohmann::json advertiseInfo();

    // POSTs body as compact JSON to url with the collector's headers, on the
    // worker pool. Nothing is sent when the model is gone by then.
    void postLogSink(std::string url, std::string token, nlohmann::json body);

    // The collector's header lines, in the order they are sent.
    static std::list<std::string> logHubHeaders(std::string token);

    // Adds "gpu_type<n>", "gpu_menufacture_id<n>" and "gpu_memory<n>" for each
    // adapter, n counting from 0 over the adapters kept: the software renderer
    // is left out so the numbers stay consecutive.
    static void addAdapterMembers(nlohmann::json& extra, const std::vector<Util::GpuInfo>& adapters);

    // The collector's answer counts as accepted for 200 to 300 inclusive.
    static bool isAccepted(int httpStatus);

public Q_SLOTS:
    // Sign-in reports its own "login" event from the session; nothing to do.
    void onLogin();
    // Reports "logout" while the user record is still there.
    void onLogout();

private:
    // outlet names the collector outlet in logs, in place of its address.
    void post(const char* outlet, std::string url, std::string token, nlohmann::json body);
};
