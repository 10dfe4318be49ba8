#include "Gst.h"

#include <mutex>

#include "Module.h"

namespace QamRtc::detail {

bool ensureGst()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) {
            if (auto log = activeLogger())
                log->error("GStreamer could not start: {}", error ? error->message : "unknown");
        }
        if (error)
            g_error_free(error);
    });
    return ok;
}

bool hasElement(const char* factory)
{
    if (!ensureGst())
        return false;
    GstElementFactory* f = gst_element_factory_find(factory);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

std::string firstElement(const char* const* factories)
{
    for (; *factories; ++factories) {
        if (hasElement(*factories))
            return *factories;
    }
    return {};
}

GstElement* makeElement(const char* factory, const char* name)
{
    if (!ensureGst())
        return nullptr;
    GstElement* e = gst_element_factory_make(factory, name);
    if (!e) {
        if (auto log = activeLogger())
            log->warn("GStreamer element {} is not installed", factory);
    }
    return e;
}

bool deviceAvailable(const char* deviceClass)
{
    if (!ensureGst())
        return false;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    bool found = false;
    // Starting the monitor probes the providers once; a provider that cannot
    // start (no sound server, no video devices) simply contributes nothing.
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        found = devices != nullptr;
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}

}
