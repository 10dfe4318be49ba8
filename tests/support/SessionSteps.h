#pragma once
// Session steps that tests against the stand-in share: signing out and
// waiting for it, and fetching the user record (the main window's first fetch,
// which opens the account's push socket).
#include <memory>

#include <QObject>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "UserSessionModel.h"

namespace SessionSteps {

// Signs out and waits for the session to say so (a failed expectation when
// it does not).
inline void signOut(UserSessionModel& session, int timeoutMs = 15000)
{
    auto out = std::make_shared<bool>(false);
    auto c = QObject::connect(&session, &UserSessionModel::sigUserDidLogout, [out] { *out = true; });
    session.logout();
    EXPECT_TRUE(TestEnv::waitFor([&] { return *out; }, timeoutMs)) << "no sign-out";
    QObject::disconnect(c);
}

// Fetches the user record and waits for its callback; false when none came.
inline bool fetchUserRecord(UserSessionModel& session, int timeoutMs = 15000)
{
    // Shared: an answer after a timeout still has somewhere to land.
    auto done = std::make_shared<bool>(false);
    session.getUserInfo([done](ModelResult, UserSession::GetUserInfo::Res) { *done = true; });
    return TestEnv::waitFor([&] { return *done; }, timeoutMs);
}

}
