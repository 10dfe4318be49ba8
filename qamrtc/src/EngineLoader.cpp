// Loads the media engine library on demand: the program starts without
// GStreamer and WebRTC mapped, and the first view that shows media pays for
// them.
#include <map>
#include <mutex>

#include <QString>

#include <dlfcn.h>

#include "MediaEngine.h"
#include "Module.h"
#include "QamRtc/QamRtc.h"

namespace QamRtc {
namespace {

constexpr char kEngineFile[] = "libqamrtc-media.so";

// The engine is looked for beside this library, wherever it is installed.
std::string defaultPath()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&defaultPath), &info) == 0 || !info.dli_fname)
        return kEngineFile;
    const std::string self = info.dli_fname;
    const auto slash = self.rfind('/');
    return slash == std::string::npos ? std::string(kEngineFile) : self.substr(0, slash + 1) + kEngineFile;
}

struct Loaded {
    detail::MediaEngine* engine = nullptr;
    std::string error;
};

struct LoaderState {
    std::mutex mutex;
    std::string path; // empty: the default
    // One attempt per path that succeeded; a failed one is tried again, so a
    // library installed meanwhile is found.
    std::map<std::string, detail::MediaEngine*> engines;
};

LoaderState& loader()
{
    static LoaderState s;
    return s;
}

Loaded load(const std::string& path)
{
    // RTLD_LOCAL: GStreamer's symbols stay out of the program's namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return { nullptr, why ? why : "cannot be loaded" };
    }
    using Entry = detail::MediaEngine* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "qamrtc_media_engine"));
    detail::MediaEngine* engine = entry ? entry() : nullptr;
    if (!engine) {
        dlclose(handle);
        return { nullptr, path + " is not a media engine library" };
    }
    // Kept loaded for the process: GStreamer's types cannot be unregistered.
    return { engine, {} };
}

}

namespace detail {

MediaEngine* mediaEngine(std::string* error)
{
    LoaderState& s = loader();
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::string path = s.path.empty() ? defaultPath() : s.path;
    if (auto it = s.engines.find(path); it != s.engines.end())
        return it->second;
    lock.unlock();
    Loaded loaded = load(path);
    lock.lock();
    if (!loaded.engine) {
        if (auto log = activeLogger())
            log->error("media engine {} not loaded: {}", path, loaded.error);
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    if (auto log = activeLogger())
        log->info("media engine loaded from {}", path);
    s.engines.emplace(path, loaded.engine);
    return loaded.engine;
}

}

bool loadMediaEngine(std::string* error)
{
    return detail::mediaEngine(error) != nullptr;
}

void setMediaEnginePath(const std::string& path)
{
    LoaderState& s = loader();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path;
}

std::string mediaEnginePath()
{
    LoaderState& s = loader();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.path.empty() ? defaultPath() : s.path;
}

}
