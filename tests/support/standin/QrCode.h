#pragma once
// Payment QR codes as the operator's gateway hands them out: a PNG data URL
// of a real QR code (made by libqrencode) that a phone can scan.
#include <string>

namespace StandIn {

// "data:image/png;base64,..." of the QR code for text, each module scale
// pixels wide with the standard four-module quiet zone; empty when the text
// cannot be encoded.
std::string qrDataUrl(const std::string& text, int scale = 4);

// The demo payment link an order's code carries.
std::string demoPaymentLink(const std::string& qrcodeId);

}
