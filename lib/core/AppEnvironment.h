#pragma once
// The servers the client talks to and how it names itself to them. The hosts
// come from a fixed table of environments; the current one is always 0,
// "release". A domain fail-over replaces the current entry's hosts.
#include <string>
#include <unordered_map>
#include <vector>

#include "CommonDataType.h"

// The product's name as its windows and the tray show it (UTF-8).
constexpr const char* kProductDisplayName = "Taldrix云手机";

// One row of the environment table. webHost may carry a path prefix after the
// host name; the page addresses take it unchanged.
struct EnvironmentEntry {
    std::string name;
    std::string logicHost;
    std::string webHost;
};

using EnvironmentTable = std::unordered_map<int, EnvironmentEntry>;

class AppEnvironment {
public:
    // The process-wide instance (an AppEnvironmentImpl), created on first use.
    static AppEnvironment* instance();

    virtual ~AppEnvironment() = default;

    virtual void setEnvironment(int index) = 0;
    virtual std::string baseUrl() = 0;             // "https://{logicHost}"
    virtual std::string pushUrl() = 0;             // "wss://{logicHost}/push/ws"
    virtual int platformId() = 0;                  // 8
    virtual int appId() = 0;                       // 45
    virtual std::string userAgent() = 0;
    virtual std::string productCode() = 0;
    virtual std::string channel() = 0;
    virtual std::string privacyPolicyUrl() = 0;    // "https://{webHost}/policy.html"
    virtual std::string agreementUrl() = 0;        // "https://{webHost}/agreement.html"
    virtual std::string sdkServerUrl() = 0;        // "https://{webHost}/sdkserver.html"
    virtual std::string policyAttachmentUrl() = 0; // ".../policy.html#policy_attachment"
    virtual std::vector<std::string> environmentNames() = 0;
    virtual int environment() = 0;
    // Replaces the current environment's hosts (logic -> logicHost, h5 -> webHost).
    virtual void setDomains(CommonDataType::RepositoryDomain domain) = 0;
    // Start-up: records the environment's own pair, then applies the pair kept
    // under "setting/domain" by an earlier fail-over, if any.
    virtual void getRepositoryDomain() = 0;
    // The environment's own pair as recorded by getRepositoryDomain.
    virtual CommonDataType::RepositoryDomain domains() = 0;
};

class AppEnvironmentImpl : public AppEnvironment {
public:
    AppEnvironmentImpl() = default;

    void setEnvironment(int index) override;
    std::string baseUrl() override;
    std::string pushUrl() override;
    int platformId() override;
    int appId() override;
    std::string userAgent() override;
    std::string productCode() override;
    std::string channel() override;
    std::string privacyPolicyUrl() override;
    std::string agreementUrl() override;
    std::string sdkServerUrl() override;
    std::string policyAttachmentUrl() override;
    std::vector<std::string> environmentNames() override;
    int environment() override;
    void setDomains(CommonDataType::RepositoryDomain domain) override;
    void getRepositoryDomain() override;
    CommonDataType::RepositoryDomain domains() override;

private:
    const EnvironmentEntry& currentEntry();

    int m_environment = 0;
    CommonDataType::RepositoryDomain m_defaultDomain;
};
