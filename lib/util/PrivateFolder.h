#pragma once
#include <QString>

namespace Util {

// True when path is an existing folder, not a link, owned by this user, and
// no one else may read, write or enter it: a place for sockets and keys.
bool isPrivateFolder(const QString& path);

}
