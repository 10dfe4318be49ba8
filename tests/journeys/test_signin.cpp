// Signing in as the README says: a number, the agreement, the code the
// stand-in prints, 登录; the main window comes.
#include "Journey.h"

using namespace Journeys;

TEST_F(Journey, SignInWithThePrintedCode)
{
    startClient();
    signIn(QStringLiteral("13700000001"));
}
