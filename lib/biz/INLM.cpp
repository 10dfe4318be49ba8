#include "INLM.h"

#include <exception>
#include <utility>

#include "Log.h"

class INLM::impl {
public:
    explicit impl(Platform::InterfaceSource source)
        : m_probe(Platform::NetworkProbe::create(std::move(source)))
    {
        // Logged here only; a probe without a source stays so for its life.
        // The one way creation fails is being given nothing to ask.
        if (!m_probe)
            LOG_ERROR("CLSID_NetworkListManager create fail, hr={}", "no interface source");
    }

    bool IsConnectedToInternet()
    {
        if (!m_probe)
            return true;
        try {
            return m_probe->isConnectedToInternet();
        } catch (const std::exception& e) {
            LOG_ERROR("{}", e.what());
        }
        return true;
    }

private:
    std::unique_ptr<Platform::NetworkProbe> m_probe;
};

INLM::INLM()
    : INLM(Platform::systemInterfaces)
{
}

INLM::INLM(Platform::InterfaceSource source)
    : m_impl(std::make_unique<impl>(std::move(source)))
{
}

INLM::~INLM() = default;

bool INLM::IsConnectedToInternet()
{
    return m_impl->IsConnectedToInternet();
}
