#pragma once

// The QML module under which view models that QML pages create are registered.
constexpr const char* kViewModelsUri = "zor.view.viewmodels";

// Registers the view layer's resource bundles: style sheets, then images and
// files, then QML. Once, at start-up, before anything of the view layer loads.
void registerViewResources();
// Registers the view models that QML pages create, under kViewModelsUri 1.0.
// Once, at start-up, after the resources.
void registerQmlTypes();
