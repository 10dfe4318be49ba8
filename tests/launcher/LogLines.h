#pragma once
#include <sstream>
#include <string>

#include "LogCapture.h"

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
