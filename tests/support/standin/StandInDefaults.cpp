#include "StandInDefaults.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include <QDir>

#include "OperatorStandIn.h"

namespace StandIn {

std::string defaultDataDir()
{
    // The folder is fixed at build time through the TALDRIX_STANDIN_DATA_DIR definition.
    return TALDRIX_STANDIN_DATA_DIR;
}

bool readText(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

void fillBase(std::string& text, const std::string& base)
{
    const std::string key = "{base}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + base.size()))
        text.replace(at, key.size(), base);
}

int installDefaults(OperatorStandIn& server, const std::string& dataDir)
{
    int installed = 0;
    const std::string base = server.baseUrl();
    const QDir dir(QString::fromStdString(dataDir));
    // Files are taken in name order.
    for (const QString& name : dir.entryList({ "routes-*.json" }, QDir::Files, QDir::Name)) {
        std::string text;
        const std::string path = dir.filePath(name).toStdString();
        if (!readText(path, text)) {
            std::cerr << "standin: cannot read " << path << "\n";
            continue;
        }
        // Parsing without exceptions turns bad JSON into a discarded value, which then fails the
        // array check.
        const nlohmann::json table = nlohmann::json::parse(text, nullptr, false);
        if (!table.is_array()) {
            std::cerr << "standin: " << path << " is not a JSON array\n";
            continue;
        }
        for (const auto& e : table) {
            if (!e.is_object() || !e.contains("method") || !e.contains("path")) {
                std::cerr << "standin: bad entry in " << path << ": " << e.dump() << "\n";
                continue;
            }
            Reply reply;
            reply.status = e.value("status", 200);
            if (e.contains("file")) {
                // A "file" path is taken relative to the data folder.
                const std::string file = dir.filePath(QString::fromStdString(e["file"].get<std::string>())).toStdString();
                if (!readText(file, reply.body)) {
                    std::cerr << "standin: missing data file " << file << "\n";
                    continue;
                }
            } else if (e.contains("body")) {
                // An inline body is written back as JSON text, so a string body arrives quoted.
                reply.body = e["body"].dump();
            } else {
                reply.body = "{}";
            }
            fillBase(reply.body, base);
            if (e.contains("type") && e["type"].is_string())
                reply.contentType = e["type"].get<std::string>();
            server.reply(e["method"].get<std::string>(), e["path"].get<std::string>(), reply);
            ++installed;
        }
    }
    return installed;
}

}
