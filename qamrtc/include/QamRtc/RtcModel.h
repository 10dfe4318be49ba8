#pragma once
#include <QObject>

#include "Model.h"
#include "QamRtc/Export.h"

namespace QamRtc {

// The real-time model (registry type 20). The registry calls init/uninit like
// for any other model; the module makes it through createRtcModel().
class QAMRTC_EXPORT RtcModel : public QObject, public Model {
    Q_OBJECT
public:
    explicit RtcModel(QObject* parent = nullptr);
    ~RtcModel() override;

    void init() override;
    void uninit() override;

    // True between init() and uninit().
    bool isActive() const;

private:
    bool m_active = false;
};

}
