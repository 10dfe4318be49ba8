/*
 * Builds analytics records and sends them. AnalyticsSettings keeps the collector addresses, tokens
 * and project secret in QSettings under one key set per environment, and reads them again for each
 * report, so a change applies to the next send. BehaviorModel fills an event record from the user
 * session, the environment and hardware probes, then hands it to postLogSink, which serialises it
 * and POSTs it on the worker pool. Network reports go out as given. Error codes go through
 * CommonRequest rather than the collector. A record that fails to serialise is logged and dropped.
 */
#include "BehaviorModel.h"

#include <exception>
#include <memory>
#include <utility>

#include <QSettings>
#include <QString>
#include <QUuid>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "CommonDataType.h"
#include "CommonKeys.h"
#include "CommonRequest.h"
#include "Log.h"
#include "LogicRequest.h"
#include "SettingsStore.h"
#include "SystemStateModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "http.h"
#include "utils.h"

namespace {

// Fixed by the analytics project.
const char kProjectRelease[] = "k71";
const char kProjectTest[] = "k71_debug";
const char kAuthUser[] = "k71";
const char kEvent[] = "cm_behavior";
const char kSource[] = "client";
const char kCountryCode[] = "86";

// Adapters that only stand for the software renderer say nothing about the machine.
const char kSoftwareRenderer[] = "Microsoft Basic Render Driver";

const char kSettingsPrefix[] = "setting/analytics/";

// Reserved names (RFC 2606): an installation without its own collector
// configuration reaches nobody.
const char kDefaultBehaviorUrl[] = "https://behavior.collector.korvane.invalid";
const char kDefaultBehaviorUrlTest[] = "https://behavior.collector-test.korvane.invalid";
const char kDefaultNetworkUrl[] = "https://network.collector.korvane.invalid";
const char kDefaultNetworkUrlTest[] = "https://network.collector-test.korvane.invalid";

// Gives the full key, e.g. production and "secret" make "setting/analytics/release/secret", a test
// build makes "setting/analytics/test/secret".
QString settingKey(bool production, const char* name)
{
    return QString::fromLatin1(kSettingsPrefix) + (production ? "release/" : "test/") + name;
}

const char* urlName(AnalyticsSettings::Outlet outlet)
{
    return outlet == AnalyticsSettings::Outlet::Behavior ? "behaviorUrl" : "networkUrl";
}

const char* tokenName(AnalyticsSettings::Outlet outlet)
{
    return outlet == AnalyticsSettings::Outlet::Behavior ? "behaviorToken" : "networkToken";
}

// A fresh QSettings is built on each call, so a value written since the last read is seen; the
// fallback is returned only when the key is absent.
std::string readSetting(const QString& key, const char* fallback)
{
    QSettings settings;
    return settings.value(key, QString::fromUtf8(fallback)).toString().toStdString();
}

void writeSetting(const QString& key, const std::string& value)
{
    // The store holds credentials: it must be user-only before the first write.
    Platform::ensurePrivateUserSettings();
    QSettings settings;
    settings.setValue(key, QString::fromStdString(value));
}

// Environment 0 selects the release keys and defaults; every other value selects the test ones.
bool isProduction()
{
    return AppEnvironment::instance()->environment() == 0;
}

// The caller's extra data as an object to add members to.
nlohmann::json extraObject(const nlohmann::json& extra, const char* what, const std::string& name)
{
    // An object is copied as it is and null quietly becomes an empty object; an array, string or
    // number is logged and replaced by an empty object, so the report still goes out.
    if (extra.is_object())
        return extra;
    if (!extra.is_null())
        LOG_WARN("{} {}: extra is a JSON {}, not an object; dropped", what, name, extra.type_name());
    return nlohmann::json::object();
}

// Without a session model the user fields keep their default values, and the record is still sent.
CommonDataType::UserInfo currentUser()
{
    if (auto session = getModel<UserSessionModel>())
        return session->userInfo();
    return {};
}

}

// ---- AnalyticsSettings ------------------------------------------------------

std::string AnalyticsSettings::url(Outlet outlet, bool production)
{
    // One of four built-in addresses, chosen by outlet and environment; a stored value under the
    // matching key takes its place.
    const char* fallback = outlet == Outlet::Behavior
        ? (production ? kDefaultBehaviorUrl : kDefaultBehaviorUrlTest)
        : (production ? kDefaultNetworkUrl : kDefaultNetworkUrlTest);
    return readSetting(settingKey(production, urlName(outlet)), fallback);
}

void AnalyticsSettings::setUrl(Outlet outlet, bool production, const std::string& url)
{
    writeSetting(settingKey(production, urlName(outlet)), url);
}

std::string AnalyticsSettings::token(Outlet outlet, bool production)
{
    // No token is built in: an unset token reads as an empty text.
    return readSetting(settingKey(production, tokenName(outlet)), "");
}

void AnalyticsSettings::setToken(Outlet outlet, bool production, const std::string& token)
{
    writeSetting(settingKey(production, tokenName(outlet)), token);
}

std::string AnalyticsSettings::secret(bool production)
{
    return readSetting(settingKey(production, "secret"), "");
}

void AnalyticsSettings::setSecret(bool production, const std::string& secret)
{
    writeSetting(settingKey(production, "secret"), secret);
}

void AnalyticsSettings::reset()
{
    QSettings settings;
    // chopped(1) drops the trailing slash, so the whole "setting/analytics" group, release and
    // test alike, is removed in one call.
    settings.remove(QString::fromLatin1(kSettingsPrefix).chopped(1));
}

// ---- BehaviorModel ----------------------------------------------------------

BehaviorModel::BehaviorModel(QObject* parent)
    : QObject(parent)
{
}

void BehaviorModel::init() { }

void BehaviorModel::uninit() { }

void BehaviorModel::OnBehavior(const std::string& action, const nlohmann::json& extra)
{
    // The device members are written into this copy later, so they replace any caller members with
    // the same names.
    nlohmann::json data = extraObject(extra, "behavior", action);
    // Read for this record: the machine may have changed since the last one.
    const Util::CpuInfo cpu = Util::cpuArchitecture();
    const std::vector<Util::GpuInfo> adapters = Util::gpuName();

    AppEnvironment* env = AppEnvironment::instance();
    const CommonDataType::UserInfo user = currentUser();
    // Read once, so the project name, secret, address and token of this record all come from the
    // same environment.
    const bool production = isProduction();

    nlohmann::json record = nlohmann::json::object();
    record["action"] = action;
    record["timestamp"] = Util::currentMSecs();
    record["create_time"] = Util::currentSecs();
    record["user_id"] = user.user_id;
    record["register_time"] = user.register_time;
    record["user_type"] = user.user_type;
    record["channel"] = env->channel();
    record["event"] = kEvent;
    record["source"] = kSource;
    // A new UUID for each record, so two records with the same millisecond timestamp still differ.
    record["unique_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    record["phone"] = user.phone;
    record["ctcode"] = kCountryCode;

    data["platform"] = env->platformId();
    data["version"] = Util::appVersion();
    data["mac_adress"] = Util::macAddress();
    data["system_version"] = Util::osName().toStdString();
    data["cpu_type"] = cpu.brand.toStdString();
    data["cpu_framework"] = cpu.architecture.toStdString();
    data["cpu_core_number"] = cpu.processorCount;
    addAdapterMembers(data, adapters);
    record["extra_data"] = std::move(data);

    record["project"] = production ? kProjectRelease : kProjectTest;
    record["secret"] = AnalyticsSettings::secret(production);

    // nlohmann's dump throws on text that is not valid UTF-8; the record is then dropped before
    // anything is posted.
    std::string text;
    try {
        text = record.dump();
    } catch (const std::exception& e) {
        // A text member that is not UTF-8: the collector could not read it either.
        LOG_ERROR("{}", e.what());
        return;
    }
    // The record carries the project secret and the user's phone number.
    if (spdlog::default_logger_raw()->should_log(spdlog::level::debug))
        LOG_DEBUG("post behavior {}", RequestImpl::maskJsonText(text));

    // The body is an array holding just this record, which matches the list content type sent in
    // logHubHeaders.
    nlohmann::json body = nlohmann::json::array();
    body.push_back(std::move(record));
    postLogSink(AnalyticsSettings::url(AnalyticsSettings::Outlet::Behavior, production),
                AnalyticsSettings::token(AnalyticsSettings::Outlet::Behavior, production), std::move(body));
}

void BehaviorModel::postNetworkReport(const nlohmann::json& report)
{
    const bool production = isProduction();
    // The report is the body as it stands, with no wrapping array and no device members added.
    postLogSink(AnalyticsSettings::url(AnalyticsSettings::Outlet::Network, production),
                AnalyticsSettings::token(AnalyticsSettings::Outlet::Network, production), report);
}

void BehaviorModel::postErrorCode(int code, const nlohmann::json& extra)
{
    // The code's decimal text names the report in any warning; "code" is set afterwards, so it
    // replaces a caller member of that name.
    nlohmann::json body = extraObject(extra, "error code", fmt::format("{}", code));
    body["code"] = code;
    std::string text;
    try {
        text = body.dump();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        return;
    }
    // The report is fire-and-forget; the request layer logs a failure.
    CommonRequest().postErrorCode(std::move(text), [](const PostErrorCodeResp&) {});
}

nlohmann::json BehaviorModel::advertiseInfo()
{
    nlohmann::json info = nlohmann::json::object();
    // Without a SystemStateModel the three device fields are empty texts, while the channel is
    // always filled.
    auto state = getModel<SystemStateModel>();
    info["udid"] = state ? state->udid() : std::string();
    info["os_name"] = state ? state->osName() : std::string();
    info["os_ver"] = state ? state->osVersion() : std::string();
    info["app_channel"] = AppEnvironment::instance()->channel();
    return info;
}

void BehaviorModel::postLogSink(std::string url, std::string token, nlohmann::json body)
{
    // Only a weak pointer goes into the task, so a pending post does not keep the model alive.
    std::weak_ptr<Model> weak = weak_from_this();
    runAsync([weak, url = std::move(url), token = std::move(token), body = std::move(body)]() {
        // Only asks whether the model still exists: holding it here could make
        // this thread the one that destroys it.
        if (weak.expired())
            return;
        // Serialising happens again on the worker thread, from the body moved into the lambda; a
        // failure here drops the post the same way.
        std::string text;
        try {
            text = body.dump();
        } catch (const std::exception& e) {
            LOG_ERROR("{}", e.what());
            return;
        }
        HttpResponse resp;
        std::string answer;
        // done is false when the transfer itself failed; the log then shows the curl code and
        // error text, and the address is masked.
        const bool done = HTTP::post(resp, url, logHubHeaders(token), text, &answer);
        if (!done || !isAccepted(resp.httpCode())) {
            LOG_ERROR("request error {} {} {} {} {}", HTTP::maskUrl(url), resp.curlCode(), resp.errorText(),
                      resp.httpCode(), answer);
        }
    });
}

std::list<std::string> BehaviorModel::logHubHeaders(std::string token)
{
    AppEnvironment* env = AppEnvironment::instance();
    // Lines go out in this order, and the token line is sent even when the token is empty.
    return {
        "User-Agent:" + env->userAgent(),
        fmt::format("X-Platform:{}", env->platformId()),
        "X-Ver:" + Util::appVersion(),
        "X-Auth-Token:" + token,
        std::string("X-Auth-User:") + kAuthUser,
        "X-Content-Type:application/list",
    };
}

void BehaviorModel::addAdapterMembers(nlohmann::json& extra, const std::vector<Util::GpuInfo>& adapters)
{
    // n grows only for adapters that are kept: for [A, software renderer, B], A gets suffix 0 and
    // B gets 1.
    int n = 0;
    for (const Util::GpuInfo& adapter : adapters) {
        // A case-sensitive substring match, so any description that contains the renderer's name
        // is skipped.
        if (adapter.description.contains(QLatin1String(kSoftwareRenderer), Qt::CaseSensitive))
            continue;
        const std::string suffix = fmt::format("{}", n++);
        extra["gpu_type" + suffix] = adapter.description.toStdString();
        extra["gpu_menufacture_id" + suffix] = adapter.vendorId;
        extra["gpu_memory" + suffix] = adapter.dedicatedMemoryMb;
    }
}

bool BehaviorModel::isAccepted(int httpStatus)
{
    // Examples: 204 and 300 are accepted, 199 and 301 are not.
    return httpStatus >= 200 && httpStatus <= 300;
}

void BehaviorModel::onLogin() { }

void BehaviorModel::onLogout()
{
    // A null extra turns into an empty object, so extra_data holds only the device members.
    OnBehavior(CommonKeys::kLogout, nlohmann::json());
}
