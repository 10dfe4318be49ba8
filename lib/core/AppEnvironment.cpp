/*
 * Works out the client's server and page addresses from a table of environments that every call
 * shares, kept as a function-local static map. Each URL getter formats a fixed pattern around the
 * current entry's logic host or web host. setDomains overwrites that entry in place, so every
 * later URL uses the new hosts. getRepositoryDomain first records the entry's own pair, then
 * applies a pair stored in the repository model, but only when the stored text parses and names
 * both hosts.
 */
#include "AppEnvironment.h"

#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "JsonParse.h"
#include "Log.h"
#include "RepositoryModel.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

constexpr int kPlatformId = 8;
constexpr int kAppId = 45;
const char* const kProductCode = "doruvidivaz";
const char* const kChannel = "korvane";

// Environment 0 is production; the others are test deployments. A web host
// may carry a path prefix, which the page addresses keep.
EnvironmentTable& environmentTable()
{
    // Built on the first call and never rebuilt; its entries stay writable because setDomains
    // changes them.
    static EnvironmentTable table {
        { 0, { "release", "api.korvane.cloud", "www.korvane.cloud" } },
        { 1, { "cm-01", "api1.test.korvane.cloud", "h5.test.korvane.cloud/cm" } },
        { 2, { "cm-02", "api2.test.korvane.cloud", "h5.test.korvane.cloud/cm" } },
        { 3, { "cm-03", "api3.test.korvane.cloud", "h5-3.test.korvane.cloud" } },
    };
    return table;
}

std::string withHost(const char* pattern, const std::string& host)
{
    return fmt::format(fmt::runtime(pattern), fmt::arg("host", host));
}

}

AppEnvironment* AppEnvironment::instance()
{
    // A function-local static, constructed on first call; C++11 makes that construction
    // thread-safe.
    static AppEnvironmentImpl environment;
    return &environment;
}

const EnvironmentEntry& AppEnvironmentImpl::currentEntry()
{
    // operator[] inserts an empty entry for an index missing from the table, so such an index
    // yields addresses with an empty host.
    return environmentTable()[m_environment];
}

void AppEnvironmentImpl::setEnvironment(int index)
{
    LOG_INFO("env change {} -> {}", m_environment, index);
    m_environment = index;
}

std::string AppEnvironmentImpl::baseUrl()
{
    return withHost("https://{host}", currentEntry().logicHost);
}

std::string AppEnvironmentImpl::pushUrl()
{
    return withHost("wss://{host}/push/ws", currentEntry().logicHost);
}

int AppEnvironmentImpl::platformId()
{
    return kPlatformId;
}

int AppEnvironmentImpl::appId()
{
    return kAppId;
}

std::string AppEnvironmentImpl::userAgent()
{
    return fmt::format("KorvaneCloud.pc.platform/{}({}) ZorChannel({})", Util::appVersion(), appId(), kChannel);
}

std::string AppEnvironmentImpl::productCode()
{
    return kProductCode;
}

std::string AppEnvironmentImpl::channel()
{
    return kChannel;
}

std::string AppEnvironmentImpl::privacyPolicyUrl()
{
    return withHost("https://{host}/policy.html", currentEntry().webHost);
}

std::string AppEnvironmentImpl::agreementUrl()
{
    return withHost("https://{host}/agreement.html", currentEntry().webHost);
}

std::string AppEnvironmentImpl::sdkServerUrl()
{
    return withHost("https://{host}/sdkserver.html", currentEntry().webHost);
}

std::string AppEnvironmentImpl::policyAttachmentUrl()
{
    return withHost("https://{host}/policy.html#policy_attachment", currentEntry().webHost);
}

std::vector<std::string> AppEnvironmentImpl::environmentNames()
{
    const EnvironmentTable& table = environmentTable();
    std::vector<std::string> names;
    // Walks indexes 0 to 3 in order and gives an empty name for a missing one, so a name's
    // position in the list is its environment index.
    for (int index = 0; index < 4; ++index) {
        const auto it = table.find(index);
        names.push_back(it != table.end() ? it->second.name : std::string());
    }
    return names;
}

int AppEnvironmentImpl::environment()
{
    return m_environment;
}

void AppEnvironmentImpl::setDomains(CommonDataType::RepositoryDomain domain)
{
    // The entry keeps its name, so the environment list still names it.
    EnvironmentEntry& entry = environmentTable()[m_environment];
    entry = EnvironmentEntry { entry.name, domain.logic, domain.h5 };
}

void AppEnvironmentImpl::getRepositoryDomain()
{
    const std::shared_ptr<RepositoryModel> repository = getModel<RepositoryModel>();
    const QString stored = repository ? repository->domain() : QString();

    const EnvironmentEntry& entry = currentEntry();
    // Recorded before any stored pair is applied, so domains() keeps returning the environment's
    // own hosts after a fail-over.
    m_defaultDomain.h5 = entry.webHost;
    m_defaultDomain.logic = entry.logicHost;

    if (!repository) {
        LOG_WARN("settings model unavailable, keeping the environment's own domains");
        return;
    }
    const std::string text = stored.toUtf8().toStdString();
    if (text.empty())
        return;

    try {
        CommonDataType::RepositoryDomain domain;
        // A parse failure or a field of the wrong type throws; the handler below logs it and
        // leaves the hosts unchanged.
        JsonRules::parse(text).get_to(domain);
        // A pair with an empty host would send every request to an empty host.
        if (domain.logic.empty() || domain.h5.empty()) {
            LOG_INFO("stored domain incomplete, keeping the environment's own domains");
            return;
        }
        setDomains(domain);
        LOG_INFO("exchange domain success,new domain logic:{} h5:{}", domain.logic, domain.h5);
    } catch (const std::exception& e) {
        LOG_INFO("{}", e.what());
    }
}

CommonDataType::RepositoryDomain AppEnvironmentImpl::domains()
{
    return m_defaultDomain;
}
