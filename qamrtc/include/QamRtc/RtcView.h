#pragma once
// The view of one cloud phone's media session: it negotiates with the device,
// decodes its video and shows the newest picture, letterboxed and turned by
// the display rotation. Everything here is called on the GUI thread.
#include <functional>
#include <memory>
#include <string>

#include <QRect>
#include <QSize>
#include <QWidget>

#include "QamRtc/Export.h"

namespace QamRtc {

class QAMRTC_EXPORT RtcView : public QWidget {
    Q_OBJECT
public:
    explicit RtcView(QWidget* parent = nullptr);
    ~RtcView() override;

public Q_SLOTS:
    void setDeviceId(const std::string& deviceId);
    // Where the view's own signalling texts go (the device's gateway socket).
    void setMessageSender(std::function<void(std::string)> sender);
    // Starts a session that offers to receive video and audio; onOffer gets
    // the complete SDP (candidates included), or "" when none could be made.
    void createLocalOffer(std::function<void(std::string)> onOffer);
    // The peer's answer to the local offer.
    void setRemoteAnswer(const std::string& sdp);
    // The peer's offer (SDP, or a signalling frame that carries it); the
    // answer goes out through the message sender.
    void setRemoteOffer(const std::string& offer);
    // Drops the session of a local offer that is still waiting.
    void cancelLocalOffer();
    // The decoded picture's size before rotation; invalid before the first frame.
    QSize videoSize() const;
    // Where the picture is drawn, in the view's coordinates.
    QRect videoRect() const;
    // 0, 90, 180 or 270; other values are ignored.
    void setRotation(int rotation);
    int rotation() const;
    bool enableCamera(bool on);
    void onAudioOutputDeviceChanged();
    void onAudioInputDeviceChanged();
    bool enableMicrophone(bool on);
    // A frame was decoded lately.
    bool isStreamHealthy() const;

public:
    // How long a camera or microphone waits for the peer to answer the
    // offer that adds it; the module waits 10000 ms.
    void setRenegotiationTimeout(int ms);

Q_SIGNALS:
    // The camera (true) or microphone (false) that enableCamera or
    // enableMicrophone started never reached the peer: the offer that adds
    // it could not be made or sent, went unanswered or was refused. The
    // source is stopped again.
    void sourceFailed(bool camera);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}
