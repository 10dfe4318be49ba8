/*
 * Wraps a name in FSI and PDI, counting the name's own open isolates so that the closing PDIs end
 * them before the outer one.
 */
#include "BidiText.h"

namespace Util {

namespace {
constexpr char16_t kLri = 0x2066;
constexpr char16_t kRli = 0x2067;
constexpr char16_t kFsi = 0x2068;
constexpr char16_t kPdi = 0x2069;
}

QString bidiIsolated(const QString& name)
{
    QString text;
    text.reserve(name.size() + 2);
    text += QChar(kFsi);
    int open = 0;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == kLri || u == kRli || u == kFsi) {
            ++open;
        } else if (u == kPdi) {
            if (open == 0)
                continue;
            --open;
        } else if (c.direction() == QChar::DirB) {
            text += QLatin1Char(' ');
            continue;
        }
        text += c;
    }
    // Example: a name with one unclosed RLI leaves open at 1, so two PDIs follow, one for the RLI
    // and then the outer one.
    text += QString(open + 1, QChar(kPdi));
    return text;
}

}
