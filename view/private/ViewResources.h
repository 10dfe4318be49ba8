#pragma once

// The QML module under which view models that QML pages create are registered.
constexpr const char* kViewModelsUri = "zor.view.viewmodels";

// Registers the view layer's resource bundles: style sheets, then images and
// files, then QML. Once, at start-up, before anything of the view layer loads.
void registerViewResources();
// Registers the view models that QML pages create, under kViewModelsUri 1.0,
// once, after the resources; in the program this loads the QML views' module
// (see QuickViews.h), which start-up does after the first window is shown.
// False when they cannot be loaded.
bool registerQmlTypes();
