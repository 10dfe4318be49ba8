#pragma once
// Public interface of the real-time media module.
#include <functional>
#include <memory>
#include <string>

#include "Model.h"
#include "QamRtc/Export.h"
#include "QamRtc/RTCNetworkReport.h"
#include "QamRtc/RtcModel.h"
#include "QamRtc/RtcView.h"

namespace spdlog {
class logger;
}

namespace QamRtc {

// Start-up, in this order: the main logger, the module's own logger, then the
// function that hands out the registry's real-time model. The module keeps
// what it is given until uninitModule().
QAMRTC_EXPORT void initModule(std::shared_ptr<spdlog::logger> logger);
QAMRTC_EXPORT void setRtcLogger(std::shared_ptr<spdlog::logger> logger);
QAMRTC_EXPORT void setModelProvider(std::function<std::shared_ptr<Model>()> provider);

// Releases both loggers and the provider. Safe without initModule() and when
// called again.
QAMRTC_EXPORT void uninitModule();

// A new real-time model; the registry makes exactly one.
QAMRTC_EXPORT std::shared_ptr<RtcModel> createRtcModel();

// A new device view, one per cloud-phone window. The first one loads the
// media engine (see loadMediaEngine); without it the view stays black and
// makes no offer.
QAMRTC_EXPORT RtcView* createRtcWindow(QWidget* parent = nullptr);

// The media engine (GStreamer and WebRTC) is a library of its own, loaded
// when first needed rather than at program start. Loads it now if it is not
// loaded yet; false when it cannot be, with the reason in error. A failed
// load is tried again on the next call. GUI thread.
QAMRTC_EXPORT bool loadMediaEngine(std::string* error = nullptr);
// Where the engine library is loaded from; by default libqamrtc-media.so
// beside this library. Applies to the loads that follow.
QAMRTC_EXPORT void setMediaEnginePath(const std::string& path);
QAMRTC_EXPORT std::string mediaEnginePath();

// What the module currently holds (for tests and diagnostics).
QAMRTC_EXPORT bool isInitialised();
QAMRTC_EXPORT std::shared_ptr<spdlog::logger> mainLogger();
QAMRTC_EXPORT std::shared_ptr<spdlog::logger> rtcLogger();
// Calls the provider (the first call makes the registry create the model);
// empty when no provider is set.
QAMRTC_EXPORT std::shared_ptr<Model> providedModel();

}
