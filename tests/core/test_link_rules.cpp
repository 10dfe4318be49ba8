// The rule for addresses that carry a token or decide where the API goes:
// https only, and token-filled links only to the operator's own origins.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppEnvironment.h"
#include "CommonDataType.h"
#include "LinkRules.h"
#include "LogCapture.h"

namespace {

// The environment's hosts for one test: an API host with a port and a web
// host with a path prefix, as a deployment keeps them.
class OwnDomains {
public:
    OwnDomains()
    {
        CommonDataType::RepositoryDomain domain;
        domain.logic = "api.own.example:8443";
        domain.h5 = "web.own.example/cm";
        AppEnvironment::instance()->setDomains(domain);
    }
    // Back to the closed local port the test main starts with.
    ~OwnDomains()
    {
        CommonDataType::RepositoryDomain nowhere;
        nowhere.h5 = nowhere.logic = "127.0.0.1:9";
        AppEnvironment::instance()->setDomains(nowhere);
    }
};

}

TEST(LinkRules, HostileAddressesAreRefused)
{
    OwnDomains own;
    struct Case {
        const char* url;
        bool credential; // may carry a token it already has
        bool tokenLink;  // may be filled with the user's token
    };
    const std::vector<Case> cases {
        { "https://api.own.example:8443/help?t={auth_token}", true, true },
        { "https://API.OWN.EXAMPLE:8443/help", true, true },
        { "HTTPS://api.own.example:8443/", true, true },
        { "https://web.own.example/page?t={auth_token}", true, true },
        { "https://web.own.example:443/page", true, true },
        { "https://web.own.example/other-prefix", true, true },
        // Plain http, to any host: the token would travel in the clear.
        { "http://api.own.example:8443/help?t={auth_token}", false, false },
        { "http://web.own.example/page", false, false },
        { "HTTP://elsewhere.example/", false, false },
        // https elsewhere: fine for an address that brings its own token.
        { "https://elsewhere.example/snap?token=x", true, false },
        { "https://127.0.0.1:9443/snap", true, false },
        // An own host on another port or under another scheme is another origin.
        { "https://api.own.example/help", true, false },
        { "https://api.own.example:8444/help", true, false },
        { "https://web.own.example:8443/page", true, false },
        { "wss://api.own.example:8443/", false, false },
        { "ftp://api.own.example:8443/", false, false },
        // Own names inside other hosts.
        { "https://api.own.example.elsewhere.example:8443/", true, false },
        { "https://api.own.example:8443@elsewhere.example/", true, false },
        { "https://elsewhere.example/api.own.example:8443/", true, false },
        { "https://elsewhere.example?u=https://api.own.example:8443/", true, false },
        // Not web addresses at all.
        { "", false, false },
        { "javascript:alert(1)//https://api.own.example:8443/", false, false },
        { "file:///etc/passwd", false, false },
        { "data:text/html,https://web.own.example/", false, false },
        { "//web.own.example/page", false, false },
        { "web.own.example/page", false, false },
        { "https:///page", false, false },
        { "https://{auth_token}/page", false, false },
        { "https://web.own.example:99999/", false, false },
        { " https://web.own.example/", false, false },
        { "https://web.own.example/\n", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LinkRules::allow(c.url, LinkRules::Use::Credential, "test field"), c.credential);
        EXPECT_EQ(LinkRules::allow(c.url, LinkRules::Use::TokenLink, "test field"), c.tokenLink);
    }
}

TEST(LinkRules, TheHostsInUseAreOwnAfterAnExchange)
{
    OwnDomains own;
    CommonDataType::RepositoryDomain exchanged;
    exchanged.logic = "api2.own.example";
    exchanged.h5 = "web2.own.example";
    AppEnvironment::instance()->setDomains(exchanged);
    for (const char* url : { "https://api2.own.example/x", "https://web2.own.example/x" })
        EXPECT_TRUE(LinkRules::allow(url, LinkRules::Use::TokenLink, "test field")) << url;
    EXPECT_FALSE(LinkRules::allow("https://api.own.example:8443/x", LinkRules::Use::TokenLink, "test field"))
        << "the pair in use, not an earlier one";
}

// A refusal names where the address came from and its origin, never its
// path, query or token.
TEST(LinkRules, RefusalNamesTheFieldNeverTheToken)
{
    OwnDomains own;
    LogCapture log;
    EXPECT_FALSE(LinkRules::allow("http://api.own.example:8443/p/secret-path?token=tok-123456#frag",
                                  LinkRules::Use::Credential, "device snapshot_url"));
    EXPECT_TRUE(log.contains("warning|")) << log.text();
    EXPECT_TRUE(log.contains("device snapshot_url refused: not https (scheme [http], host [api.own.example], port 8443)"))
        << log.text();
    EXPECT_FALSE(LinkRules::allow("https://elsewhere.example/?t=tok-654321", LinkRules::Use::TokenLink,
                                  "setting/x"));
    EXPECT_TRUE(log.contains("setting/x refused: not on the operator's own scheme, host and port")) << log.text();
    for (const char* secret : { "tok-", "secret-path", "frag" })
        EXPECT_FALSE(log.contains(secret)) << log.text();
}
