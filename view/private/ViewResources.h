#pragma once

// Registers the view layer's resource bundles (style sheets, images, QML).
void registerViewResources();
// Registers the view models that QML windows create.
void registerQmlTypes();
