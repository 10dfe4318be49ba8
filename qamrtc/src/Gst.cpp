#include "Gst.h"

#include <mutex>

#include <dlfcn.h>

#include "Module.h"

namespace QamRtc::detail {
namespace {

// Peers meet directly, so no router is asked to open a port: libnice's UPnP
// discovery (on by default) would multicast to the local network for every
// session. webrtcbin does not reach its ICE agent's settings, so the agent
// type's default is turned off before any agent exists (the library is the
// one webrtcbin links; its type is registered here without making an agent).
void noRouterDiscovery()
{
    void* nice = dlopen("libnice.so.10", RTLD_NOW | RTLD_GLOBAL);
    if (!nice)
        return;
    using GetType = GType (*)();
    auto agentType = reinterpret_cast<GetType>(dlsym(nice, "nice_agent_get_type"));
    if (!agentType)
        return;
    // The class stays referenced: the default must outlive every agent.
    GObjectClass* klass = G_OBJECT_CLASS(g_type_class_ref(agentType()));
    GParamSpec* upnp = g_object_class_find_property(klass, "upnp");
    if (upnp && G_IS_PARAM_SPEC_BOOLEAN(upnp) && (upnp->flags & G_PARAM_CONSTRUCT))
        G_PARAM_SPEC_BOOLEAN(upnp)->default_value = FALSE;
}

}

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
        if (ok)
            noRouterDiscovery();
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

namespace {
using PadWatch = std::function<void(GstElement*, GstPad*)>;

void padAdded(GstElement* rtpbin, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
        (*static_cast<PadWatch*>(data))(rtpbin, pad);
}

void releasePadWatch(gpointer data, GClosure*)
{
    delete static_cast<PadWatch*>(data);
}
}

void watchRtpbinPads(GstElement* webrtc, std::function<void(GstElement*, GstPad*)> fn)
{
    GstElement* rtpbin = webrtc ? gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin") : nullptr;
    if (!rtpbin)
        return;
    g_signal_connect_data(rtpbin, "pad-added", G_CALLBACK(padAdded), new PadWatch(fn), releasePadWatch,
                          GConnectFlags(0));
    GstIterator* pads = gst_element_iterate_src_pads(rtpbin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        fn(rtpbin, GST_PAD(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    gst_object_unref(rtpbin);
}

}
