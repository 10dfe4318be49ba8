#pragma once
#include "OpenParams.h"

class ZorBaseWindow;

// Creates the window class of a view type with a copy of the open
// parameters. Null for a type whose window is not part of this build yet.
// Each window adds its line to the table in ViewFactory.cpp.
ZorBaseWindow* createViewWindow(int viewType, const OpenParams& params);

// Opens viewType with empty parameters through the application's view
// manager, over the first open window of parentViewType. When no window of
// that type is open afterwards (its class is not part of this build yet),
// a toast tells the user so, instead of the click going unanswered.
// True when the window is open.
bool routeOrTellUnavailable(int viewType, int parentViewType, bool modal);
// The same with open parameters for the window.
bool routeOrTellUnavailable(int viewType, OpenParams params, int parentViewType, bool modal);
