#pragma once
// Checks a freshly unpacked folder before anything in it may be used: only
// regular files, folders and links that resolve inside it, and no special
// permission bits; and removes such a folder whatever it holds.
#include <QString>

namespace Platform {

// Walks the tree below root without following links. Refuses a device node,
// fifo or socket, a file with more than one name (a hard link), a link with
// an absolute target, a link whose text climbs out of root, and a link whose
// resolved path (the kernel's, not the text's) lies outside root. A link the
// kernel cannot resolve (dangling, looping, or through a link into /proc) is
// refused too, unless its text is plainly inside: no ".." in it, so that it
// can only lead down into the tree. Clears setuid, setgid, sticky and
// group/other write bits of every file and folder. Returns the first refused
// entry as "<reason>: <relative path>", empty when the tree is sound.
QString checkUnpackedTree(const QString& root);

// Removes path and everything below it without following links, one folder
// at a time relative to its parent, so that trees deeper than a path can
// name (PATH_MAX) go too. True when nothing of it is left.
bool removeTree(const QString& path);

}
