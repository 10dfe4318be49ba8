#pragma once
// Folders and files only the current user may read: the user's logs and
// other records the program writes about the user.
#include <QString>

namespace Platform {

// Creates the folder, and any missing parent, user-only (0700); an existing
// folder is made 0700. Returns 0, or the errno of the step that failed.
// Never logs, so a log sink may call it while it opens its own file.
int makePrivateFolder(const QString& folder);

// Creates the folder user-only (0700) when it is missing, its parent must
// exist. An existing one must be a folder of this user, not a link, and is
// made 0700; a folder of someone else is refused (EPERM) and left alone.
// Returns 0, or the errno of the step that failed. Never logs.
int makeOwnPrivateFolder(const QString& folder);

// Creates the file empty and user-only (0600) when it is missing; an existing
// one is made 0600 and keeps its content. A symbolic link is not followed;
// anything but a regular file fails.
// Returns 0, or the errno of the step that failed. Never logs.
int makePrivateFile(const QString& file);

}
