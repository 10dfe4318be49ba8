/*
 * Keeps the module's process-wide settings (the init flag, a main and an rtc logger, and a model
 * provider) in one static built on first use, guarded by a single mutex. initModule, setRtcLogger
 * and setModelProvider fill it, uninitModule empties it, and the getters copy values out under the
 * lock. Logging and the provider are called only after the lock is released, since activeLogger
 * takes the same mutex. The factories register the report's meta type before they build a model or
 * a view.
 */
#include "QamRtc/QamRtc.h"

#include <mutex>

#include <QMetaType>

#include "Module.h"

namespace QamRtc {
namespace {

// The module may be reached from its own threads, so every access to what it
// holds goes through one lock.
struct State {
    std::mutex mutex;
    bool initialised = false;
    std::shared_ptr<spdlog::logger> mainLogger;
    std::shared_ptr<spdlog::logger> rtcLogger;
    std::function<std::shared_ptr<Model>()> provider;
};

State& state()
{
    static State s;
    return s;
}

}

namespace detail {

std::shared_ptr<spdlog::logger> activeLogger()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The rtc logger wins while one is set; otherwise the main logger, which is null before
    // initModule.
    return s.rtcLogger ? s.rtcLogger : s.mainLogger;
}

void registerMetaTypes()
{
    static std::once_flag once;
    // call_once makes the registration happen a single time, even when init and the factories race
    // from several threads.
    std::call_once(once, [] { qRegisterMetaType<RTCNetworkReport>("QamRtc::RTCNetworkReport"); });
}

}

void initModule(std::shared_ptr<spdlog::logger> logger)
{
    detail::registerMetaTypes();
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.mainLogger = std::move(logger);
        s.initialised = true;
    }
    // Called after the block closes: activeLogger locks the same non-recursive mutex, so calling
    // it inside the block would deadlock.
    if (auto log = detail::activeLogger())
        log->info("QamRtc module initialised");
}

void setRtcLogger(std::shared_ptr<spdlog::logger> logger)
{
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.rtcLogger = std::move(logger);
    }
    if (auto log = detail::activeLogger())
        log->debug("QamRtc rtc logger set");
}

void setModelProvider(std::function<std::shared_ptr<Model>()> provider)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.provider = std::move(provider);
}

void uninitModule()
{
    // Logs and flushes before the loggers are taken out, while one is still held here.
    if (auto log = detail::activeLogger()) {
        log->info("QamRtc module released");
        log->flush();
    }
    // Moved out first so that the loggers and whatever the provider captured
    // are destroyed outside the lock.
    std::shared_ptr<spdlog::logger> mainLog;
    std::shared_ptr<spdlog::logger> rtcLog;
    std::function<std::shared_ptr<Model>()> provider;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        mainLog = std::move(s.mainLogger);
        rtcLog = std::move(s.rtcLogger);
        provider = std::move(s.provider);
        s.mainLogger.reset();
        s.rtcLogger.reset();
        // A moved-from std::function is left in an unspecified state, so the provider is cleared
        // explicitly.
        s.provider = nullptr;
        s.initialised = false;
    }
}

std::shared_ptr<RtcModel> createRtcModel()
{
    detail::registerMetaTypes();
    return std::make_shared<RtcModel>(nullptr);
}

RtcView* createRtcWindow(QWidget* parent)
{
    detail::registerMetaTypes();
    return new RtcView(parent);
}

bool isInitialised()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initialised;
}

std::shared_ptr<spdlog::logger> mainLogger()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.mainLogger;
}

std::shared_ptr<spdlog::logger> rtcLogger()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.rtcLogger;
}

std::shared_ptr<Model> providedModel()
{
    std::function<std::shared_ptr<Model>()> provider;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Copied, not moved, so the provider stays registered for later calls.
        provider = s.provider;
    }
    // Called outside the lock: the registry may create the model now, and
    // that model's init may reach back into the module.
    return provider ? provider() : nullptr;
}

}
