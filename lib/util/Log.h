#pragma once
// Logging front end: every call goes to spdlog's default logger and carries
// the caller's file, line and function so the "[%s:%#]" pattern names it.
#include <string_view>

#include <QByteArray>
#include <QString>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

template <>
struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const QString& s, FormatContext& ctx) const -> decltype(ctx.out())
    {
        const QByteArray utf8 = s.toUtf8();
        return fmt::formatter<std::string_view>::format(
            std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), ctx);
    }
};

template <>
struct fmt::formatter<QByteArray> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const QByteArray& b, FormatContext& ctx) const -> decltype(ctx.out())
    {
        return fmt::formatter<std::string_view>::format(
            std::string_view(b.constData(), static_cast<size_t>(b.size())), ctx);
    }
};

#define LOG_TRACE(...) SPDLOG_TRACE(__VA_ARGS__)
#define LOG_DEBUG(...) SPDLOG_DEBUG(__VA_ARGS__)
#define LOG_INFO(...) SPDLOG_INFO(__VA_ARGS__)
#define LOG_WARN(...) SPDLOG_WARN(__VA_ARGS__)
#define LOG_ERROR(...) SPDLOG_ERROR(__VA_ARGS__)
#define LOG_CRITICAL(...) SPDLOG_CRITICAL(__VA_ARGS__)

// For the few lines whose reported function name is part of their contract
// (for example "Util::qtMessageHandler" or "CommonDataType::from_json").
#define LOG_AS(func, level, ...)                                                        \
    (spdlog::default_logger_raw()->log(spdlog::source_loc{__FILE__, __LINE__, func}, \
                                       level, __VA_ARGS__))
