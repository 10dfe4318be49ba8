#pragma once

class ZorApplication;

// Attaches the view layer to the application before its init: the view
// manager, the resource bundles and QML types to register, the windows
// behind the notification model's dialogs and toasts, and the loading of the
// web views once the first window is on screen.
void installViewLayer(ZorApplication& app);
