#pragma once
#include <cctype>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "LogFormat.h"

// Replaces the default logger with one that records every line (trace and
// up, pattern "<level>|<function>|<message>", secrets and control characters
// dealt with as in the program's log) for the lifetime of the object.
//
// Worker threads log through the raw default-logger pointer and may still be
// inside a call when the capture ends, so a finished capture's logger is
// retired rather than destroyed: it stays valid for the rest of the process.
class LogCapture {
public:
    LogCapture()
        : m_previous(spdlog::default_logger())
        , m_sink(std::make_shared<Sink>())
        , m_logger(std::make_shared<spdlog::logger>("capture", m_sink))
    {
        // The program's own formatter: a test sees what the log would hold.
        m_logger->set_formatter(Util::makeLogFormatter("%l|%!|%v"));
        m_logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(m_logger);
    }
    ~LogCapture()
    {
        spdlog::set_default_logger(m_previous);
        m_sink->clear();
        static std::mutex retiredMutex;
        static auto* retired = new std::vector<std::shared_ptr<spdlog::logger>>();
        std::lock_guard<std::mutex> lock(retiredMutex);
        retired->push_back(std::move(m_logger));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return m_sink->text(); }
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
    size_t count(const std::string& s) const
    {
        const std::string t = text();
        size_t n = 0;
        for (size_t pos = t.find(s); pos != std::string::npos; pos = t.find(s, pos + s.size()))
            ++n;
        return n;
    }
    void clear() { m_sink->clear(); }

private:
    // Lines are appended and read under the sink's own lock, so a test may
    // read while workers are still writing.
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string text()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return m_text;
        }
        void clear()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            m_text.clear();
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            spdlog::memory_buf_t line;
            formatter_->format(msg, line);
            m_text.append(line.data(), line.size());
        }
        void flush_() override { }

    private:
        std::string m_text;
    };

    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_logger;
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

// True when the text holds the value, as written or percent-encoded however
// often, hex digits in either case: a secret must be in no spelling at all.
inline bool holdsValue(std::string text, const std::string& value)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (;;) {
        if (text.find(value) != std::string::npos)
            return true;
        std::string decoded;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
                decoded += static_cast<char>(nibble(text[i + 1]) * 16 + nibble(text[i + 2]));
                i += 2;
            } else {
                decoded += text[i];
            }
        }
        if (decoded == text)
            return false;
        text = std::move(decoded);
    }
}
