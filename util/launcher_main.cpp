// taldrix_launcher: starts the copy of the client that the version store
// names (a silently installed version, else the root app) and exits.
#include <QCoreApplication>

#include "VersionLauncher.h"

int main(int argc, char* argv[])
{
    // The same names as the client's, so both open the same settings store.
    QCoreApplication::setOrganizationName("Korvane");
    QCoreApplication::setApplicationName("taldrix");
    QCoreApplication app(argc, argv);
    return VersionLauncher::launch() ? 0 : 1;
}
