#pragma once
#include <QString>

namespace Util {

// A name from outside (the server, the user) for a line where other text
// follows it, such as a count: the name inside a first-strong isolate
// (U+2068 ... U+2069), so that its right-to-left letters and its own
// direction marks (overrides, embeddings) reorder nothing after it.
// The closing mark is made the one that ends the name: pop-isolates without
// an isolate of the name's own are dropped, isolates the name leaves open are
// closed, and paragraph breaks (which would end every isolate) become blanks.
QString bidiIsolated(const QString& name);

}
