#pragma once

namespace Platform {

// Makes sure the current user's native settings file (QSettings' default
// format and scope for the application's organisation and name) exists and is
// private: its folder 0700 and the file 0600. QSettings saves atomically and
// keeps an existing file's permissions, so creating the file first keeps every
// later save user-only. Call it before constructing a QSettings object on that
// store. Cheap after the first call for the same organisation and application.
// Returns false when the folder or the file could not be made private.
bool ensurePrivateUserSettings();

} // namespace Platform
