/*
 * Converts prices between server yuan and integer cents, and formats cents as two-decimal text.
 */
#include "PurchaseMoney.h"

#include <cmath>

#include <fmt/format.h>

namespace PurchaseMoney {

std::optional<Cents> fromYuan(double yuan)
{
    if (!std::isfinite(yuan) || yuan < 0)
        return std::nullopt;
    // Rounds rather than truncates, because 0.29 * 100 is 28.999999999999996 in doubles; rounding
    // gives 29 where truncation would give 28.
    return static_cast<Cents>(std::llround(yuan * 100.0));
}

double toYuan(Cents cents) { return static_cast<double>(cents) / 100.0; }

std::string text(std::optional<Cents> cents)
{
    if (!cents || *cents < 0)
        return std::string();
    // For example, 1250 gives "12.50" and 5 gives "0.05".
    return fmt::format("{}.{:02}", *cents / 100, *cents % 100);
}

QString qtext(std::optional<Cents> cents)
{
    return QString::fromStdString(text(cents));
}

}
