#pragma once
// The client of this process against a running stand-in, the way the product
// allows: the stand-in's address as the stored domain pair, and a restored
// session for a fresh token of it. Only for programs that link the client's
// models besides the stand-in (tests, benchmarks).
#include "AppEnvironment.h"
#include "CommonDataType.h"
#include "OperatorStandIn.h"
#include "RepositoryModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

namespace StandIn {

inline void pointClientAt(const OperatorStandIn& server)
{
    CommonDataType::RepositoryDomain domain;
    domain.h5 = server.hostPort();
    domain.logic = server.hostPort();
    AppEnvironment::instance()->setDomains(domain);
}

// Stores a session for a fresh token with that cipher offset and restores it;
// false when the client has no settings store to hold it.
inline bool restoreSession(OperatorStandIn& server, int offset)
{
    auto repo = getModel<RepositoryModel>();
    auto session = getModel<UserSessionModel>();
    if (!repo || !session)
        return false;
    CommonDataType::SavedToken saved;
    saved.offset = offset;
    saved.token = server.issueToken(offset);
    repo->setAutoLogin(true);
    repo->setTokenInfo(saved);
    session->autoLogin();
    return true;
}

}
