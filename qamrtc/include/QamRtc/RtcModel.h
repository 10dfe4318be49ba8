#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "QamRtc/Export.h"
#include "QamRtc/RTCNetworkReport.h"

namespace QamRtc {

// The real-time model (registry type 20). The registry calls init/uninit like
// for any other model; the module makes it through createRtcModel(). The
// module's views report through the model the provider hands out.
class QAMRTC_EXPORT RtcModel : public QObject, public Model {
    Q_OBJECT
public:
    explicit RtcModel(QObject* parent = nullptr);
    ~RtcModel() override;

    void init() override;
    void uninit() override;

    // True between init() and uninit().
    bool isActive() const;

Q_SIGNALS:
    // The first picture of the device's session was decoded.
    void sigRtcConnected(std::string dId);
    // A running session was lost (ICE or DTLS closed or failed, or the device
    // stopped sending).
    void sigRtcDisconnected(std::string dId);
    // The session failed before its first picture (its answer refused, ICE
    // or DTLS failed, or the peer's certificate is not the one its SDP names).
    void sigRtcConnectFailed(std::string dId);
    // Once a second while a session runs; count numbers the session's reports from 1.
    void sigNetworkReporter(std::string dId, int count, QamRtc::RTCNetworkReport report);

private:
    bool m_active = false;
};

}
