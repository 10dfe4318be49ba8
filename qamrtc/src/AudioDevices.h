#pragma once
// The audio endpoints as GStreamer's device monitor sees them: whether any
// output or input exists, and a signal on the GUI thread when one comes or
// goes.
#include <QObject>

#include <gst/gst.h>

namespace QamRtc::detail {

class AudioDevices : public QObject {
    Q_OBJECT
public:
    // The one monitor of the process, started on first use; call on the GUI
    // thread. Null without a QCoreApplication.
    static AudioDevices* instance();

    // Readable from any thread; false until the monitor has looked.
    static bool hasOutput();
    static bool hasInput();

    ~AudioDevices() override;

Q_SIGNALS:
    void outputChanged();
    void inputChanged();

private:
    AudioDevices();
    void recount();
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstDeviceMonitor* m_monitor = nullptr;
};

}
