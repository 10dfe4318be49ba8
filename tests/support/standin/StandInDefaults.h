#pragma once
// The stand-in's default answers: a small demo account (groups, devices,
// prices, coupons, cloud files, messages) read from data files. Each file
// "routes-<group>.json" in the data folder is an array of entries
//   {"method": "GET", "path": "/api/v2/users/@me", "file": "user.json"}
// optionally with "status" (default 200), "type" (the content type; default
// JSON) or an inline "body" instead of "file". "{base}" in an answer becomes
// the server's own address ("https://127.0.0.1:<port>"). Adding an operation
// is one entry.
#include <string>

namespace StandIn {

class OperatorStandIn;

// Reads the whole file as bytes into out; false when it cannot be opened.
bool readText(const std::string& path, std::string& out);

// Replaces every "{base}" in text by base, so that links in the answers lead
// back to this server whatever port it got.
void fillBase(std::string& text, const std::string& base);

// The data folder in the source tree.
std::string defaultDataDir();

// Installs every entry of every routes-*.json under dataDir; returns how many.
// Call it once the server has started (its address goes into the answers).
// Entries that cannot be read are skipped with a message on stderr.
int installDefaults(OperatorStandIn& server, const std::string& dataDir = defaultDataDir());

}
