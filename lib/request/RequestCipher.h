#pragma once
// Body cipher of the v2 server paths and the push socket: every byte is
// shifted by the low eight bits of the process-wide offset, then Base64
// encoded in 64-character lines that each end with CR LF.
#include <string>
#include <vector>

namespace RequestCipher {

// Shifts and encodes. An empty text is returned unchanged.
std::string encrypt_encode(const std::string& plain);

// Decodes and shifts back. Accepts the line layout written by encrypt_encode
// as well as unbroken Base64. Empty or undecodable input is logged and
// returned unchanged.
std::string encrypt_decode(const std::string& text);

// The same with an explicit offset, for a peer that keeps one per session
// (the local operator stand-in) instead of the process-wide one.
std::string encodeWithOffset(const std::string& plain, int offset);
std::string decodeWithOffset(const std::string& text, int offset);

// The offset in force: 0 at start, -1 when none is (signed out, or the
// server's value was unusable). Safe to read on any thread.
int offset();
void setOffset(int offset);

// Derives the offset from the sign-in answer's "encrypt" value: a plain
// decimal number, or a list like "number:3,timestamp:4,salt:5".
void parseOffset(std::string value);

// Cuts text at every character of delimiters; runs of delimiters count as
// one and empty pieces are never returned.
std::vector<std::string> split(const std::string& text, const std::string& delimiters);

// True when every character of the zero-terminated text is a decimal digit
// (so also for ""); false for a null pointer.
bool isAllDigits(const char* text);

}
