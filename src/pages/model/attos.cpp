/*
 * Splits tags into their four parts, joins the parts into a display name and finds the next free
 * tag for a prefix.
 */
#include "pages/model/attos.h"

#include <QSet>

namespace core {

Dict FrameAttos::DummyAttoDict() {
    Dict d;
    for (const QString& key : records::ATTO_KEYS)
        d.set(key, key);
    return d;
}

std::optional<TagParts> FrameAttos::splitTag(const QString& tag) {
    const QStringList parts = tag.split(QLatin1Char('_'));
    // Empty parts are kept and counted: "A__C_D" has four parts and passes, "A_B_C" has three and
    // does not.
    if (parts.size() != 4)
        return std::nullopt;
    return TagParts{parts[0], parts[1], parts[2], parts[3]};
}

QString FrameAttos::displayName(const TagParts& p) {
    return p.area + QLatin1Char('-') + p.unit + QLatin1Char(' ') + p.nickname + QLatin1Char('-') +
           p.subunit;
}

std::optional<QString> FrameAttos::newTagForPrefix(const QString& prefix,
                                                   const QStringList& machineTags) {
    const QSet<QString> used(machineTags.begin(), machineTags.end());
    // With "A_B_C_01" in use, prefix "A_B_C" gives "A_B_C_02"; from 100 on the number simply grows
    // to three digits. The loop ends because the used tags are finite.
    for (int i = 1;; ++i) {
        const QString tag =
            prefix + QLatin1Char('_') + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        if (used.contains(tag))
            continue;
        // Adding the number must make exactly four parts, so a prefix that does not have three
        // itself yields nothing.
        if (!splitTag(tag))
            return std::nullopt;
        return tag;
    }
}

}  // namespace core
