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
#include <cstdint>
#include <numeric>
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

// The key of an item (its section, kind and key texts) packed into bytes
// whose plain byte order is the order of keys: each UTF-16 unit as a 16-bit
// big-endian word in the order Database::textLess gives units, each text
// ended by a zero word (units 0 and 1 are escaped behind a 1), so a shorter
// text and a key of fewer texts come first. Sorting millions of items then
// compares bytes, and the item holds one block instead of a list of texts.
class PackedKey {
  public:
    // The packed form of a section and its texts, made in one allocation.
    static QByteArray pack(int section, const QString& kind, const QStringList& key) {
        qsizetype size = 2 + packedSize(kind);
        for (const QString& part : key)
            size += packedSize(part);
        QByteArray out(size, Qt::Uninitialized);
        char* at = out.data();
        at = putWord(at, static_cast<std::uint16_t>(section));
        at = putText(at, kind);
        for (const QString& part : key)
            at = putText(at, part);
        return out;
    }
    static void appendText(QByteArray& out, QStringView text) {
        const qsizetype at = out.size();
        out.resize(at + packedSize(text));
        putText(out.data() + at, text);
    }
    // The texts after the section word.
    static QStringList texts(const QByteArray& packed) {
        QStringList out;
        QString current;
        for (qsizetype i = 2; i + 1 < packed.size(); i += 2) {
            std::uint16_t w = word(packed, i);
            if (w == 0) {
                out.push_back(current);
                current.clear();
                continue;
            }
            if (w == 1 && i + 3 < packed.size()) {
                i += 2;
                w = static_cast<std::uint16_t>(word(packed, i) - 1);
            }
            current.append(QChar(unlift(w)));
        }
        return out;
    }

  private:
    static qsizetype packedSize(QStringView text) {
        qsizetype size = 2 * text.size() + 2;
        for (const QChar ch : text)
            size += lift(ch.unicode()) <= 1 ? 2 : 0;
        return size;
    }
    static char* putWord(char* at, std::uint16_t w) {
        *at++ = static_cast<char>(w >> 8);
        *at++ = static_cast<char>(w & 0xff);
        return at;
    }
    static char* putText(char* at, QStringView text) {
        for (const QChar ch : text) {
            const std::uint16_t w = lift(ch.unicode());
            if (w <= 1) {
                at = putWord(at, 1);
                at = putWord(at, static_cast<std::uint16_t>(w + 1));
            } else {
                at = putWord(at, w);
            }
        }
        return putWord(at, 0);
    }
    static std::uint16_t word(const QByteArray& b, qsizetype i) {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(b[i]) << 8) |
                                          static_cast<unsigned char>(b[i + 1]));
    }
    // Surrogates after every other unit, as textLess orders them.
    static std::uint16_t lift(char16_t u) {
        return static_cast<std::uint16_t>(QChar::isSurrogate(u) ? u + 0x2000
                                          : u >= 0xe000         ? u - 0x800
                                                                : u);
    }
    static char16_t unlift(std::uint16_t w) {
        return static_cast<char16_t>(w >= 0xf800 ? w - 0x2000 : w >= 0xd800 ? w + 0x800 : w);
    }
};

struct Item {
    Item(int section, const QString& kind, const QStringList& key, Shape shape, Value value,
         Value component)
        : section(section),
          shape(shape),
          value(std::move(value)),
          component(std::move(component)),
          order(PackedKey::pack(section, kind, key)) {}
    QString kind() const { return PackedKey::texts(order).front(); }
    QStringList key() const { return PackedKey::texts(order).mid(1); }

    int section;
    Shape shape;
    Value value;
    Value component;   // attos only
    QByteArray order;  // the packed key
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
        // Any other record is known by its whole literal, written into one
        // buffer that every such record reuses.
        thread_local QByteArray written;
        written.resize(0);
        appendLiteral(written, record);
        out.push_back(Item(Other, QStringLiteral("RECORD"), QStringList{QString::fromUtf8(written)},
                           Shape::Presence, {}, {}));
    }
}

int compareKeys(const Item& a, const Item& b) {
    return a.order.compare(b.order);
}

// Sorts by key, keeping the order of equal keys. The sort moves indexes,
// not items: an item is five texts and values, and a file of millions of
// records would spend its time moving them.
void sortItems(std::vector<Item>& items) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
        return compareKeys(items[a], items[b]) < 0;
    });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(items[i]));
    items.swap(sorted);
}

std::vector<Item> classified(const List& records) {
    std::vector<Item> items;
    items.reserve(records.size());
    for (const Value& r : records) {
        if (isRecord(r))
            classify(r, items);
    }
    return items;
}

// A key that repeats gets its occurrence number, in the order of the
// records, so no record is left out of the comparison; `index` then finds
// each item by its key. False when a numbered key meets a key of the file
// that already ends like one: only the sorted way below numbers those as
// the comparison always has.
bool numberRepeats(std::vector<Item>& items, QHash<QByteArray, std::size_t>& index) {
    // Index values: the item's place times two, plus one for a numbered key.
    index.reserve(static_cast<qsizetype>(items.size()));
    QHash<QByteArray, int> repeats;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        const auto found = index.constFind(item.order);
        if (found != index.cend()) {
            if (*found & 1)
                return false;
            int& n = repeats[item.order];
            n = n == 0 ? 2 : n + 1;
            PackedKey::appendText(item.order, QStringLiteral("(%1)").arg(n));
            if (index.contains(item.order))
                return false;
            index.insert(item.order, 2 * i + 1);
        } else {
            index.insert(item.order, 2 * i);
        }
    }
    return true;
}

// The items of a set of records in key order, numbered as above.
std::vector<Item> itemsOf(const List& records) {
    std::vector<Item> items = classified(records);
    sortItems(items);
    // Numbered keys sort among themselves ("(10)" before "(2)"): each run of
    // a repeated key is put in order again; only where that leaves the whole
    // out of order (a key that already ended like a number) is all sorted.
    std::size_t run = 0;
    int repeat = 1;
    auto closeRun = [&items, &run](std::size_t end) {
        if (end - run > 2) {
            std::sort(items.begin() + static_cast<std::ptrdiff_t>(run + 1),
                      items.begin() + static_cast<std::ptrdiff_t>(end),
                      [](const Item& a, const Item& b) { return compareKeys(a, b) < 0; });
        }
    };
    bool repeated = false;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const Item& first = items[run];
        if (items[i].order == first.order) {
            PackedKey::appendText(items[i].order, QStringLiteral("(%1)").arg(++repeat));
            repeated = true;
        } else {
            closeRun(i);
            run = i;
            repeat = 1;
        }
    }
    closeRun(items.size());
    if (repeated) {
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (compareKeys(items[i - 1], items[i]) > 0) {
                sortItems(items);
                break;
            }
        }
    }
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
    change.kind = item.kind();
    change.key = item.key();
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

// Both sides in key order, merged.
ProjectDiff mergedDiff(const std::vector<Item>& a, const std::vector<Item>& b) {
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

}  // namespace

// Items are paired through their keys and only what changed is put in key
// order: two large files that differ in a few records cost one pass each,
// not a sort of every record.
ProjectDiff diffRecords(const List& before, const List& after) {
    std::vector<Item> a = classified(before);
    std::vector<Item> b = classified(after);
    QHash<QByteArray, std::size_t> indexA;
    QHash<QByteArray, std::size_t> indexB;
    if (!numberRepeats(a, indexA) || !numberRepeats(b, indexB))
        return mergedDiff(itemsOf(before), itemsOf(after));
    indexB.clear();

    struct Group {
        const Item* item;
        QList<ProjectChange> changes;
    };
    std::vector<Group> groups;
    std::vector<bool> matched(a.size());
    for (const Item& item : b) {
        Group group{&item, {}};
        const auto found = indexA.constFind(item.order);
        if (found == indexA.cend()) {
            group.changes.push_back(presenceChange(ProjectChange::Change::Added, item));
        } else {
            matched[*found / 2] = true;
            compareItems(a[*found / 2], item, group.changes);
        }
        if (!group.changes.isEmpty())
            groups.push_back(std::move(group));
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!matched[i])
            groups.push_back({&a[i], {presenceChange(ProjectChange::Change::Removed, a[i])}});
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& x, const Group& y) { return compareKeys(*x.item, *y.item) < 0; });
    ProjectDiff diff;
    for (Group& group : groups)
        diff.changes += std::move(group.changes);
    return diff;
}

}  // namespace core
