/*
 * Builds the outgoing signalling message and reads SDP back out of incoming text, which may be
 * bare SDP or one of several JSON envelopes. The reader accepts more shapes than the builder
 * writes, so the two are not exact inverses.
 */
#include "Signalling.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace QamRtc::detail {

std::string signallingText(const std::string& type, const std::string& sdp)
{
    QJsonObject data;
    data.insert("type", QString::fromStdString(type));
    data.insert("sdp", QString::fromStdString(sdp));
    QJsonObject root;
    root.insert("op", QString::fromStdString(type));
    root.insert("data", data);
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

std::string sdpFromText(const std::string& text)
{
    // Leading whitespace is skipped only for the bare-SDP test; the JSON path parses the whole
    // text.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    if (text.compare(first, 2, "v=") == 0)
        return text.substr(first);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!doc.isObject())
        return {};
    const QJsonObject root = doc.object();
    const QJsonValue data = root.value("data");
    QJsonValue sdp = root.value("sdp");
    // "data.sdp" beats a top-level "sdp", and a string "data" beats it too, e.g.
    // {"sdp":"x","data":"v=0"} gives "v=0".
    if (data.isObject() && data.toObject().value("sdp").isString())
        sdp = data.toObject().value("sdp");
    else if (data.isString())
        sdp = data;
    const std::string out = sdp.toString().toStdString();
    // Whatever was picked must itself begin with "v=", so a non-string value, which toString turns
    // into "", or non-SDP text gives "".
    return out.rfind("v=", 0) == 0 ? out : std::string();
}

}
