// The comparison of two sets of records, grouped by what the records mean.
#include "core/exchange/project_diff.h"

#include "core/files/generator.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace core {

using namespace records;

namespace {

const QStringList kSections = {
    QStringLiteral("DEFINITIONS"), QStringLiteral("ATTOS"),      QStringLiteral("LOOKS"),
    QStringLiteral("SETTINGS"),    QStringLiteral("DATA EDITS"), QStringLiteral("CONFIG EDITS"),
    QStringLiteral("TABLES"),      QStringLiteral("SCRIPTS"),    QStringLiteral("OTHER RECORDS"),
};
enum Section {
    Definitions,
    Attos,
    Looks,
    Settings,
    DataEdits,
    ConfigEdits,
    Tables,
    Scripts,
    Other
};

// How two items of the same key are compared.
enum class Shape {
    Presence,  // only there or not (a definition, an unknown record)
    Plain,     // one value
    Features,  // a feature dictionary, compared key by key
    Atto,      // a component and a feature dictionary; X and Y are its place
    Script,    // a text, compared line by line
};

struct Item {
    int section;
    QString kind;
    QStringList key;
    Shape shape;
    Value value;
    Value component;  // attos only
};

QString text(const Value& v) {
    return plainText(v);
}

QString literal(const Value& v) {
    return QString::fromUtf8(writeLiteral(v));
}

// The items one record stands for; none for the derived records.
void classify(const Value& record, std::vector<Item>& out) {
    const List& f = record.list();
    const QString kind = text(f[0]);
    if (kind == NAVIGATION || kind == VIEWER_DATA || kind == VIEWER_CHILDS)
        return;
    const std::size_t n = f.size();
    if (kind == ADD && n == ADD_FIELDS) {
        out.push_back({Definitions, text(f[1]), {text(f[2])}, Shape::Presence, {}, {}});
    } else if (kind == CONFIG_GENERATORS && n == 3) {
        out.push_back(
            {Definitions, QStringLiteral("GENERATOR TYPE"), {text(f[1])}, Shape::Plain, f[2], {}});
    } else if (kind == MACHINES && n == 5 && f[4].isDict()) {
        out.push_back(
            {Attos, QStringLiteral("ATTO"), {text(f[1]), text(f[3])}, Shape::Atto, f[4], f[2]});
    } else if (kind == VISUALIZATION && n == 3 && f[2].isDict()) {
        out.push_back({Looks, QStringLiteral("LOOK"), {text(f[1])}, Shape::Features, f[2], {}});
    } else if (kind == MACHINE_SETTINGS && n == MACHINE_SETTINGS_FIELDS) {
        out.push_back({Settings,
                       QStringLiteral("SETTING"),
                       {text(f[1]), text(f[2])},
                       Shape::Plain,
                       f[3],
                       {}});
    } else if (kind == DATA_EDITS && n == 6) {
        out.push_back({DataEdits,
                       QStringLiteral("DATA EDIT"),
                       {text(f[1]), text(f[3]), text(f[4])},
                       Shape::Plain,
                       f[5],
                       {}});
    } else if (kind == CONFIG_EDITS && n == 4) {
        out.push_back({ConfigEdits,
                       QStringLiteral("CONFIG EDIT"),
                       {text(f[1]), text(f[2])},
                       Shape::Plain,
                       f[3],
                       {}});
    } else if (kind == DEFAULT_DATA && n == 4 && text(f[2]) == SCRIPT_TYPE_TABLE && f[3].isDict()) {
        // A component's default table: one expression per member.
        for (const auto& [member, expression] : f[3].dict()) {
            out.push_back({Tables,
                           QStringLiteral("TABLE"),
                           {text(f[1]), member},
                           Shape::Plain,
                           expression,
                           {}});
        }
    } else if (kind == DEFAULT_DATA && n == 4) {
        const bool all = text(f[1]) == ALL && text(f[2]) == SCRIPT_TYPE_DEFAULT;
        out.push_back({Scripts,
                       all ? QStringLiteral("ALL SCRIPT") : text(f[2]),
                       all ? QStringList{} : QStringList{text(f[1])},
                       Shape::Script,
                       f[3],
                       {}});
    } else if (kind == GENESCRIPTS && n == 4) {
        out.push_back({Scripts,
                       QStringLiteral("GENESCRIPT"),
                       {text(f[1]), text(f[2])},
                       Shape::Script,
                       f[3],
                       {}});
    } else if (kind == LIBRARY && n == 4) {
        out.push_back({Scripts,
                       QStringLiteral("LIBRARY"),
                       {text(f[1]), text(f[2])},
                       Shape::Script,
                       f[3],
                       {}});
    } else if (kind == CHECK && n == CHECK_FIELDS && text(f[1]) == CHECK_RULES) {
        out.push_back({Scripts, QStringLiteral("CHECK RULES"), {}, Shape::Script, f[2], {}});
    } else if (kind == CONFIGURATION && n == CONFIGURATION_FIELDS) {
        out.push_back(
            {Other, QStringLiteral("CONFIGURATION"), {text(f[1])}, Shape::Plain, f[2], {}});
    } else if (kind == FRAME_COLORS && n == FRAME_COLORS_FIELDS) {
        out.push_back({Other,
                       QStringLiteral("STYLE"),
                       {text(f[1])},
                       Shape::Plain,
                       Value::makeList(List(f.begin() + 2, f.end())),
                       {}});
    } else {
        out.push_back(
            {Other, QStringLiteral("RECORD"), {literal(record)}, Shape::Presence, {}, {}});
    }
}

int compareKeys(const Item& a, const Item& b) {
    if (a.section != b.section)
        return a.section < b.section ? -1 : 1;
    if (a.kind != b.kind)
        return Database::textLess(a.kind, b.kind) ? -1 : 1;
    const qsizetype n = std::min(a.key.size(), b.key.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a.key[i] != b.key[i])
            return Database::textLess(a.key[i], b.key[i]) ? -1 : 1;
    }
    if (a.key.size() != b.key.size())
        return a.key.size() < b.key.size() ? -1 : 1;
    return 0;
}

// The items of a set of records in key order; a key that repeats gets its
// occurrence number, so no record is left out of the comparison.
std::vector<Item> itemsOf(const List& records) {
    std::vector<Item> items;
    items.reserve(records.size());
    for (const Value& r : records) {
        if (isRecord(r))
            classify(r, items);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return compareKeys(a, b) < 0; });
    std::size_t run = 0;
    int repeat = 1;
    bool repeated = false;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const Item& first = items[run];
        if (items[i].section == first.section && items[i].kind == first.kind &&
            items[i].key == first.key) {
            items[i].key.push_back(QStringLiteral("(%1)").arg(++repeat));
            repeated = true;
        } else {
            run = i;
            repeat = 1;
        }
    }
    // "(10)" sorts before "(2)": the numbered keys are put in order again.
    if (repeated)
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& a, const Item& b) { return compareKeys(a, b) < 0; });
    return items;
}

bool same(const Value& a, const Value& b) {
    return a.type() == b.type() && a == b && writeLiteral(a) == writeLiteral(b);
}

QStringList linesOf(const Value& v) {
    if (!v.isText() || v.text().isEmpty())
        return {};
    return v.text().split(QLatin1Char('\n'));
}

ProjectChange changeOf(ProjectChange::Change c, const Item& item) {
    ProjectChange change;
    change.change = c;
    change.section = kSections[item.section];
    change.kind = item.kind;
    change.key = item.key;
    return change;
}

// Feature dictionaries key by key: the usual keys in their order, then others.
void compareFeatures(const Item& item, const Value& before, const Value& after, bool place,
                     QList<ProjectChange>& out) {
    const Dict& a = before.dict();
    const Dict& b = after.dict();
    if (place) {
        const Value* ax = a.find(FEATURE_X);
        const Value* ay = a.find(FEATURE_Y);
        const Value* bx = b.find(FEATURE_X);
        const Value* by = b.find(FEATURE_Y);
        auto sameField = [](const Value* p, const Value* q) {
            return (!p && !q) || (p && q && same(*p, *q));
        };
        if (!sameField(ax, bx) || !sameField(ay, by)) {
            ProjectChange c = changeOf(ProjectChange::Change::Moved, item);
            c.oldValue = literal(Value::makeList({ax ? *ax : Value(), ay ? *ay : Value()}));
            c.newValue = literal(Value::makeList({bx ? *bx : Value(), by ? *by : Value()}));
            out.push_back(std::move(c));
        }
    }
    QStringList keys;
    for (const QString& k : FEATURE_KEYS) {
        if (a.find(k) || b.find(k))
            keys.push_back(k);
    }
    QStringList others;
    for (const auto& [k, v] : a) {
        if (!FEATURE_KEYS.contains(k))
            others.push_back(k);
    }
    for (const auto& [k, v] : b) {
        if (!FEATURE_KEYS.contains(k) && !others.contains(k))
            others.push_back(k);
    }
    std::sort(others.begin(), others.end(), Database::textLess);
    keys += others;
    for (const QString& k : keys) {
        if (place && (k == FEATURE_X || k == FEATURE_Y))
            continue;
        const Value* p = a.find(k);
        const Value* q = b.find(k);
        if (p && q && same(*p, *q))
            continue;
        ProjectChange c = changeOf(ProjectChange::Change::Changed, item);
        c.key.push_back(k);
        if (p)
            c.oldValue = literal(*p);
        if (q)
            c.newValue = literal(*q);
        out.push_back(std::move(c));
    }
}

void compareItems(const Item& a, const Item& b, QList<ProjectChange>& out) {
    switch (a.shape == b.shape ? a.shape : Shape::Plain) {
        case Shape::Presence:
            return;
        case Shape::Atto:
            if (!same(a.component, b.component)) {
                ProjectChange c = changeOf(ProjectChange::Change::Changed, a);
                c.key.push_back(CONFIG_COMPONENT);
                c.oldValue = literal(a.component);
                c.newValue = literal(b.component);
                out.push_back(std::move(c));
            }
            if (!same(a.value, b.value))
                compareFeatures(a, a.value, b.value, true, out);
            return;
        case Shape::Features:
            if (!same(a.value, b.value))
                compareFeatures(a, a.value, b.value, false, out);
            return;
        case Shape::Script:
            if (a.value.isText() && b.value.isText()) {
                if (a.value.text() != b.value.text()) {
                    ProjectChange c = changeOf(ProjectChange::Change::Changed, a);
                    c.textDiff = unifiedLineDiff(linesOf(a.value), linesOf(b.value));
                    out.push_back(std::move(c));
                }
                return;
            }
            [[fallthrough]];
        case Shape::Plain:
            if (!same(a.value, b.value)) {
                ProjectChange c = changeOf(ProjectChange::Change::Changed, a);
                c.oldValue = literal(a.value);
                c.newValue = literal(b.value);
                out.push_back(std::move(c));
            }
            return;
    }
}

// An item only one side has: its value, or for a script its whole text.
ProjectChange presenceChange(ProjectChange::Change kind, const Item& item) {
    ProjectChange c = changeOf(kind, item);
    const bool added = kind == ProjectChange::Change::Added;
    std::optional<QString> value;
    switch (item.shape) {
        case Shape::Presence:
            break;
        case Shape::Atto:
            value = literal(item.component);
            break;
        case Shape::Script:
            if (item.value.isText()) {
                c.textDiff = added ? unifiedLineDiff({}, linesOf(item.value))
                                   : unifiedLineDiff(linesOf(item.value), {});
                break;
            }
            value = literal(item.value);
            break;
        case Shape::Features:
        case Shape::Plain:
            value = literal(item.value);
            break;
    }
    (added ? c.newValue : c.oldValue) = value;
    return c;
}

}  // namespace

ProjectDiff diffRecords(const List& before, const List& after) {
    const std::vector<Item> a = itemsOf(before);
    const std::vector<Item> b = itemsOf(after);
    ProjectDiff diff;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        const int order = i == a.size() ? 1 : j == b.size() ? -1 : compareKeys(a[i], b[j]);
        if (order < 0) {
            diff.changes.push_back(presenceChange(ProjectChange::Change::Removed, a[i++]));
        } else if (order > 0) {
            diff.changes.push_back(presenceChange(ProjectChange::Change::Added, b[j++]));
        } else {
            compareItems(a[i++], b[j++], diff.changes);
        }
    }
    return diff;
}

}  // namespace core
