#pragma once
// Answers whether this machine is connected to the internet. A probe that
// cannot work answers "connected", so a machine without one never shows the
// offline state. Created, asked and destroyed on the GUI thread.
#include <memory>

#include "PlatformNetwork.h"

class INLM {
public:
    // Asks the machine's own interface list.
    INLM();
    // Asks source instead; an empty source gives a probe that cannot work.
    explicit INLM(Platform::InterfaceSource source);
    ~INLM();

    INLM(const INLM&) = delete;
    INLM& operator=(const INLM&) = delete;

    bool IsConnectedToInternet();

private:
    class impl;
    std::unique_ptr<impl> m_impl;
};
