#pragma once
// Checks a freshly unpacked folder before anything in it may be used: only
// regular files, folders and links that resolve inside it, and no special
// permission bits.
#include <QString>

namespace Platform {

// Walks the tree below root without following links. Refuses a device node,
// fifo or socket, a file with more than one name (a hard link), a link with
// an absolute target and a link whose resolved path (the kernel's, not the
// text's) lies outside root; a link that resolves to nothing is left for the
// caller's own check. Clears setuid, setgid, sticky and group/other write
// bits of every file and folder. Returns the first refused entry as
// "<reason>: <relative path>", empty when the tree is sound.
QString checkUnpackedTree(const QString& root);

}
