#pragma once
#include "OpenParams.h"

class QWidget;
class ZorBaseWindow;

// Creates the window class of a view type with a copy of the open
// parameters. Null for a type whose window is not part of this build yet.
// Each window adds its line to the table in ViewFactory.cpp.
ZorBaseWindow* createViewWindow(int viewType, const OpenParams& params);

// Opens viewType with the parameters through the application's view
// manager, over the first open window of parentViewType. When no window of
// that type is open afterwards (its class is not part of this build yet),
// a toast tells the user so, instead of the click going unanswered.
// True when the window is open.
bool routeOrTellUnavailable(int viewType, int parentViewType, bool modal, OpenParams params = {});
// The same over a given parent window (a tool window of that window).
bool routeOrTellUnavailable(int viewType, QWidget* parent, bool modal, OpenParams params = {});
