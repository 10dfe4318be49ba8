#pragma once

class ZorApplication;

// Attaches the view layer to the application before its init: the view
// manager, the resource bundles and QML types to register, and the windows
// behind the notification model's dialogs and toasts.
void installViewLayer(ZorApplication& app);
