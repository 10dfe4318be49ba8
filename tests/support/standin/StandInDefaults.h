#pragma once
// The stand-in's default answers: a small demo account (groups, devices,
// prices, coupons, cloud files, messages) read from data files. Each file
// "routes-<group>.json" in the data folder is an array of entries
//   {"method": "GET", "path": "/api/v2/users/@me", "file": "user.json"}
// optionally with "status" (default 200) or an inline "body" instead of
// "file". Adding an operation is one entry.
#include <string>

namespace StandIn {

class OperatorStandIn;

// Reads the whole file as bytes into out; false when it cannot be opened.
bool readText(const std::string& path, std::string& out);

// The data folder in the source tree.
std::string defaultDataDir();

// Installs every entry of every routes-*.json under dataDir; returns how many.
// Entries that cannot be read are skipped with a message on stderr.
int installDefaults(OperatorStandIn& server, const std::string& dataDir = defaultDataDir());

}
