#pragma once
#include <QObject>

// The push service: decodes pushed events into typed signals. The signals
// arrive with the push-channel work.
class PushSrv : public QObject {
    Q_OBJECT
public:
    explicit PushSrv(QObject* parent = nullptr);
    ~PushSrv() override;
};

class PushSrvImpl : public PushSrv {
    Q_OBJECT
public:
    PushSrvImpl();
};
