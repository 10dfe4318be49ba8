#pragma once
#include <memory>

#include <spdlog/spdlog.h>

namespace QamRtc::detail {

// The logger the module writes through: its own when given, else the main
// one, else nothing (the caller skips the line).
std::shared_ptr<spdlog::logger> activeLogger();

void registerMetaTypes();

}
