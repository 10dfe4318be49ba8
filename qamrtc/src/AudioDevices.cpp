/*
 * Tracks whether any audio output or input device exists, through one GStreamer device monitor
 * owned by a lazily made object parented to the application. The monitor's bus handler runs on the
 * monitor's thread and queues a recount to the GUI thread, which refreshes the two atomic flags
 * and then emits outputChanged or inputChanged. The flags can be read through the static getters
 * without an instance.
 */
#include "AudioDevices.h"

#include <atomic>

#include <QCoreApplication>
#include <QPointer>

#include "Gst.h"
#include "Module.h"

namespace QamRtc::detail {
namespace {
// Written only by recount(), and false until an instance has counted.
std::atomic<bool> g_hasOutput { false };
std::atomic<bool> g_hasInput { false };
QPointer<AudioDevices> g_instance;
}

AudioDevices* AudioDevices::instance()
{
    // Null when there is no application object or ensureGst() fails; a later call tries again.
    if (!g_instance && QCoreApplication::instance() && ensureGst()) {
        g_instance = new AudioDevices();
        g_instance->setParent(QCoreApplication::instance());
    }
    return g_instance;
}

bool AudioDevices::hasOutput() { return g_hasOutput; }
bool AudioDevices::hasInput() { return g_hasInput; }

AudioDevices::AudioDevices()
{
    m_monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_monitor, "Audio/Sink", nullptr);
    gst_device_monitor_add_filter(m_monitor, "Audio/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(m_monitor);
    gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    gst_object_unref(bus);
    // A failed start is only logged, and recount() still runs.
    if (!gst_device_monitor_start(m_monitor)) {
        if (auto log = activeLogger())
            log->info("no audio device provider answers; audio plays into nothing");
    }
    recount();
}

AudioDevices::~AudioDevices()
{
    gst_device_monitor_stop(m_monitor);
    GstBus* bus = gst_device_monitor_get_bus(m_monitor);
    // Cleared after stopping, so that no later bus message reaches this object.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_monitor);
}

void AudioDevices::recount()
{
    bool output = false;
    bool input = false;
    GList* devices = gst_device_monitor_get_devices(m_monitor);
    for (GList* d = devices; d; d = d->next) {
        GstDevice* device = GST_DEVICE(d->data);
        output = output || gst_device_has_classes(device, "Audio/Sink");
        input = input || gst_device_has_classes(device, "Audio/Source");
    }
    g_list_free_full(devices, gst_object_unref);
    g_hasOutput = output;
    g_hasInput = input;
}

GstBusSyncReply AudioDevices::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED) {
        GstDevice* device = nullptr;
        if (type == GST_MESSAGE_DEVICE_ADDED)
            gst_message_parse_device_added(message, &device);
        else
            gst_message_parse_device_removed(message, &device);
        // An added or removed device that is not a sink, or a message with no device, counts as an
        // input change.
        const bool output = device && gst_device_has_classes(device, "Audio/Sink");
        if (device)
            gst_object_unref(device);
        // The monitor's thread; the signal is emitted on the GUI thread.
        QPointer<AudioDevices> target = static_cast<AudioDevices*>(self);
        // The QPointer skips the work when the object is deleted before the queued call runs.
        QMetaObject::invokeMethod(
            target.data(),
            [target, output] {
                if (!target)
                    return;
                target->recount();
                if (output)
                    Q_EMIT target->outputChanged();
                else
                    Q_EMIT target->inputChanged();
            },
            Qt::QueuedConnection);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}
