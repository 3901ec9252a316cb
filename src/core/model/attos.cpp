/*
 * Splits and creates component tags, and stores the attos of a machine and the looks of
 * components. The four-part tag is the rule that binds it together: splitTag decides what counts
 * as one, newTagForPrefix checks its result against it, and the mapping script builds its ATTO
 * values from the parts.
 */
#include "core/model/attos.h"

#include "core/store/database.h"
#include "core/store/levels.h"
#include "core/store/value_literal.h"

#include <QSet>

#include <algorithm>
#include <set>

namespace core {

Dict FrameAttos::DummyAttoDict() {
    Dict d;
    for (const QString& key : records::ATTO_KEYS)
        d.set(key, key);
    return d;
}

std::optional<TagParts> FrameAttos::splitTag(const QString& tag) {
    const QStringList parts = tag.split(QLatin1Char('_'));
    // Empty parts count, so "A__PUMP_01" passes with an empty unit, while an underscore inside a
    // nickname makes five parts and gives none.
    if (parts.size() != 4)
        return std::nullopt;
    return TagParts{parts[0], parts[1], parts[2], parts[3]};
}

QString FrameAttos::displayName(const TagParts& p) {
    return p.area + QLatin1Char('-') + p.unit + QLatin1Char(' ') + p.nickname + QLatin1Char('-') +
           p.subunit;
}

Dict FrameAttos::defaultLook() {
    return Dict{{records::FEATURE_TEXT, "no text"},
                {records::FEATURE_COLOR, "steelblue"},
                {records::FEATURE_X, 5},
                {records::FEATURE_Y, 5},
                {records::FEATURE_WIDTH, "15"},
                {records::FEATURE_HEIGHT, "3"},
                {records::FEATURE_FONT, "13"},
                {records::FEATURE_WRAPLENGHT, "0"},
                {records::FEATURE_LAYER, "2"},
                {records::FEATURE_NICKNAME, "NICK"}};
}

std::optional<QString> FrameAttos::newTagForPrefix(const QString& prefix,
                                                   const QStringList& machineTags) {
    const QSet<QString> used(machineTags.begin(), machineTags.end());
    for (int i = 1;; ++i) {
        // Gaps are filled first: with 01 and 03 taken the result ends in 02. The padding is a
        // minimum, so 100 is written in full.
        const QString tag =
            prefix + QLatin1Char('_') + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        if (used.contains(tag))
            continue;
        // Only the prefix can cause this, as the number adds exactly one part: "A_01" would give
        // three.
        if (!splitTag(tag))
            return std::nullopt;
        return tag;
    }
}

void FrameAttos::rememberLook(const QString& component, const Dict& look) {
    Database::add_tag_to_Database(
        Value::makeList({Value(records::VISUALIZATION), Value(component), Value::makeDict(look)}));
}

void FrameAttos::storeLook(const QString& component, const Dict& look) {
    Database::requireLevel(levels::VISUALIZATION);
    Database::replace_root_matrix({Value(records::VISUALIZATION), Value(component)},
                                  {Value::makeList({Value(records::VISUALIZATION), Value(component),
                                                    Value::makeDict(look)})});
}

List FrameAttos::storeAttos(const QString& machine, const List& attos) {
    List kept;
    std::set<QString> seen;
    for (const Value& r : attos) {
        // The size test comes first because it guards the access to field 3; shorter records are
        // dropped.
        if (r.list().size() > 3 && seen.insert(plainText(r.list()[3])).second)
            kept.push_back(r);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Value& a, const Value& b) {
        return Database::textLess(plainText(a.list()[3]), plainText(b.list()[3]));
    });
    // Attos the sync rewrote as they were stay the stored records.
    kept = Database::keepStoredRecords(Database::get_root_matrix({Value(ID), Value(machine)}),
                                       std::move(kept));
    // Everything stored for the machine is replaced, so the caller has to pass its complete set of
    // attos, not just the changed ones.
    Database::replace_root_matrix({Value(ID), Value(machine)}, kept);
    return kept;
}

}  // namespace core
