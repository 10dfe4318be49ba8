#pragma once
// Small GStreamer helpers shared by the module's pieces.
#include <functional>
#include <string>

#include <gst/gst.h>

#include "QamRtc/Export.h"

namespace QamRtc::detail {

// Initialises GStreamer once per process; false when it cannot start.
QAMRTC_EXPORT bool ensureGst();

// Whether an element factory of that name is installed.
QAMRTC_EXPORT bool hasElement(const char* factory);

// The first installed factory of the list, or "" (the list ends with nullptr).
QAMRTC_EXPORT std::string firstElement(const char* const* factories);

// An element of that factory, or null; logs what is missing.
QAMRTC_EXPORT GstElement* makeElement(const char* factory, const char* name = nullptr);

// Whether the device monitor sees at least one device of that class
// ("Audio/Sink", "Audio/Source", "Video/Source").
QAMRTC_EXPORT bool deviceAvailable(const char* deviceClass);

// Calls fn with every source pad the rtpbin inside webrtcbin has now and
// with each it adds later (on the thread that adds it); nothing without an
// rtpbin. The same pad may be seen twice when it comes while the present
// ones are walked.
QAMRTC_EXPORT void watchRtpbinPads(GstElement* webrtc, std::function<void(GstElement* rtpbin, GstPad* pad)> fn);

// Owns one reference to a GStreamer object.
template <typename T>
struct GstRef {
    T* p = nullptr;
    GstRef() = default;
    explicit GstRef(T* adopt) : p(adopt) { }
    GstRef(const GstRef&) = delete;
    GstRef& operator=(const GstRef&) = delete;
    ~GstRef() { reset(); }
    void reset(T* other = nullptr)
    {
        if (p)
            gst_object_unref(p);
        p = other;
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

}
