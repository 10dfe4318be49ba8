#pragma once
#include "OpenParams.h"

class ZorBaseWindow;

// Creates the window class of a view type with a copy of the open
// parameters. Null for a type whose window is not part of this build yet.
// Each window adds its line to the table in ViewFactory.cpp.
ZorBaseWindow* createViewWindow(int viewType, const OpenParams& params);
