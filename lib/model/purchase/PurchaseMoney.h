#pragma once
// Money in integer cents. The server writes prices as yuan in JSON numbers;
// they become cents once, on arrival, and yuan again only on the wire, so
// that totals add up exactly and comparisons are exact. Shown with two
// decimals whatever the locale.
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

namespace PurchaseMoney {

using Cents = int64_t;

// The cents of a price in yuan; none for a negative (the "not sent" -1.0) or
// a value that is not a finite number.
std::optional<Cents> fromYuan(double yuan);
// Yuan for the wire.
double toYuan(Cents cents);
// "12.50"; an empty text for none, so that no missing price shows as one.
std::string text(std::optional<Cents> cents);
QString qtext(std::optional<Cents> cents);

}
