#pragma once
#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

// Replaces the default logger with one that records every line (trace and
// up, pattern "<level>|<function>|<message>") for the lifetime of the object.
class LogCapture {
public:
    LogCapture()
        : m_previous(spdlog::default_logger())
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_stream);
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_pattern("%l|%!|%v");
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }

    std::string text() const { return m_stream.str(); }
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
    size_t count(const std::string& s) const
    {
        const std::string t = text();
        size_t n = 0;
        for (size_t pos = t.find(s); pos != std::string::npos; pos = t.find(s, pos + s.size()))
            ++n;
        return n;
    }
    void clear() { m_stream.str(""); }

private:
    std::ostringstream m_stream;
    std::shared_ptr<spdlog::logger> m_previous;
};

// True when the capture holds a line of that level whose message contains
// the text (lines read "<level>|<function>|<message>").
inline bool hasLine(const LogCapture& log, const std::string& level, const std::string& message)
{
    std::istringstream in(log.text());
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(level + "|", 0) != 0)
            continue;
        const size_t bar = line.find('|', level.size() + 1);
        if (bar != std::string::npos && line.find(message, bar + 1) != std::string::npos)
            return true;
    }
    return false;
}
