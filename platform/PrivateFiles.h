#pragma once
// Folders and files only the current user may read: the user's logs and
// other records the program writes about the user.
#include <QString>

namespace Platform {

// Creates the folder, and any missing parent, user-only (0700); an existing
// folder is made 0700. Returns 0, or the errno of the step that failed.
// Never logs, so a log sink may call it while it opens its own file.
int makePrivateFolder(const QString& folder);

// Opens a folder that is this user's alone: made user-only (0700) when
// missing, with any missing parent made as makePrivateFolder makes it. An
// existing one is opened without following a link and checked through that
// handle, so nothing can be swapped in after the check: it must be a folder,
// not a link (ENOTDIR or ELOOP), of this user (EPERM for someone else's, which is left
// alone), and is made 0700. Returns the open descriptor
// (close-on-exec; the caller closes it), or -1 with errno set. Never logs.
int openOwnPrivateFolder(const QString& folder);

// Creates the file empty and user-only (0600) when it is missing; an existing
// one is made 0600 and keeps its content. A symbolic link is not followed;
// anything but a regular file fails.
// Returns 0, or the errno of the step that failed. Never logs.
int makePrivateFile(const QString& file);

}
