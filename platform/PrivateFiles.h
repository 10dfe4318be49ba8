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

// Checks every folder above the open folder, up to the root: each must be
// this user's or root's, and no other account may write to it (the user's
// own group may; a sticky folder such as /tmp lets no one move what is not
// theirs). Otherwise another account could move the folder away, with what
// this user keeps in it, and put its own in its place. Returns 0, or the
// errno of the failure (EPERM when a folder fails the check, which is then
// named in *offending). Never logs.
int checkFoldersAbove(int folderFd, QString* offending);

// Creates the file empty and user-only (0600) when it is missing; an existing
// one is made 0600 and keeps its content. A symbolic link is not followed;
// anything but a regular file fails.
// Returns 0, or the errno of the step that failed. Never logs.
int makePrivateFile(const QString& file);

}
