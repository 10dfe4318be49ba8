/*
 * Keeps one active flag that init sets and uninit clears, with a debug line for each when a logger
 * is active; isActive reports the flag.
 */
#include "QamRtc/RtcModel.h"

#include "Module.h"

namespace QamRtc {

RtcModel::RtcModel(QObject* parent)
    : QObject(parent)
{
}

RtcModel::~RtcModel() = default;

void RtcModel::init()
{
    m_active = true;
    if (auto log = detail::activeLogger())
        log->debug("RtcModel init");
}

void RtcModel::uninit()
{
    m_active = false;
    if (auto log = detail::activeLogger())
        log->debug("RtcModel uninit");
}

bool RtcModel::isActive() const
{
    return m_active;
}

}
