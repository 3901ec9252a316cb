/*
 * Implements a dynamically typed value and the ordered dictionary it can hold, with typed access,
 * comparison, hashing and copying. An accessor checks the kind held and throws a ValueError
 * subclass on a mismatch. Lists and dictionaries sit behind shared pointers, so a plain copy
 * refers to the same object and deepCopy is what separates two values. There are two kinds of
 * sameness, the loose operator== and the strict identical, and identityHash has to follow the
 * strict one. In a dictionary the entry vector is the data; the hash index only caches positions
 * and must match it.
 */
#include "core/store/value.h"

#include <QHash>

#include <cstdint>
#include <cstring>

#include <cmath>

namespace core {

// The UTF-8 bytes are stored because what() returns a pointer that must stay valid while the
// exception lives. They are made from message_, since the parameter is moved from by then; this
// relies on message_ being declared before utf8_.
ValueError::ValueError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

Value Value::makeList(std::initializer_list<Value> items) {
    return Value(std::make_shared<List>(items));
}

Value Value::makeList(List items) {
    return Value(std::make_shared<List>(std::move(items)));
}

// Goes through set, so a repeated key keeps its first place and takes the last value: a=1, b=2,
// a=3 gives a=3, b=2.
Value Value::makeDict(std::initializer_list<std::pair<QString, Value>> items) {
    auto d = std::make_shared<Dict>();
    for (const auto& [k, v] : items)
        d->set(k, v);
    return Value(std::move(d));
}

Value Value::makeDict(Dict items) {
    return Value(std::make_shared<Dict>(std::move(items)));
}

const char* Value::typeName() const {
    switch (type()) {
        case Type::None:
            return "no value";
        case Type::Bool:
            return "boolean";
        case Type::Int:
            return "integer";
        case Type::Float:
            return "float";
        case Type::Text:
            return "text";
        case Type::List:
            return "list";
        case Type::Dict:
            return "dictionary";
    }
    return "value";
}

namespace {
[[noreturn]] void wrongType(const Value& v, const char* wanted) {
    throw ValueTypeError(QStringLiteral("expected a %1, found a %2")
                             .arg(QLatin1String(wanted), QLatin1String(v.typeName())));
}
}  // namespace

bool Value::toBool() const {
    if (!isBool())
        wrongType(*this, "boolean");
    return std::get<bool>(data_);
}

// A boolean reads as 0 or 1, but a float is refused even when whole: 2.0 throws instead of
// becoming 2.
std::int64_t Value::toInt() const {
    if (isInt())
        return std::get<std::int64_t>(data_);
    if (isBool())
        return std::get<bool>(data_) ? 1 : 0;
    wrongType(*this, "integer");
}

double Value::toFloat() const {
    if (isFloat())
        return std::get<double>(data_);
    if (isInt())
        return static_cast<double>(std::get<std::int64_t>(data_));
    if (isBool())
        return std::get<bool>(data_) ? 1.0 : 0.0;
    wrongType(*this, "float");
}

const QString& Value::text() const {
    if (!isText())
        wrongType(*this, "text");
    return std::get<QString>(data_);
}

QString Value::textOr(const QString& fallback) const {
    return isText() ? std::get<QString>(data_) : fallback;
}

// Const, yet the reference is mutable: constness covers the pointer, not the shared list, so a
// change shows in each Value that holds the same pointer.
List& Value::list() const {
    if (!isList())
        wrongType(*this, "list");
    return *std::get<ListPtr>(data_);
}

Dict& Value::dict() const {
    if (!isDict())
        wrongType(*this, "dictionary");
    return *std::get<DictPtr>(data_);
}

const ListPtr& Value::listPtr() const {
    if (!isList())
        wrongType(*this, "list");
    return std::get<ListPtr>(data_);
}

const DictPtr& Value::dictPtr() const {
    if (!isDict())
        wrongType(*this, "dictionary");
    return std::get<DictPtr>(data_);
}

Value& Value::at(std::size_t index) const {
    List& l = list();
    if (index >= l.size()) {
        throw ValueIndexError(
            QStringLiteral("index %1 out of range for a list of %2").arg(index).arg(l.size()));
    }
    return l[index];
}

bool Value::sameObject(const Value& other) const {
    if (isList() && other.isList())
        return listPtr() == other.listPtr();
    if (isDict() && other.isDict())
        return dictPtr() == other.dictPtr();
    return false;
}

Value Value::deepCopy() const {
    if (isList()) {
        List copy;
        copy.reserve(list().size());
        for (const Value& v : list())
            copy.push_back(v.deepCopy());
        return Value::makeList(std::move(copy));
    }
    if (isDict()) {
        // The same keys: the copy keeps the key index.
        Dict copy = dict();
        // The copied entries still point at the nested lists and dictionaries of the source;
        // replacing each value by its own deep copy cuts that link.
        for (auto& entry : copy)
            entry.second = entry.second.deepCopy();
        return Value::makeDict(std::move(copy));
    }
    return *this;
}

namespace {

// Numeric comparison across bool, int and float, exact for large integers.
bool numbersEqual(const Value& a, const Value& b) {
    if (!a.isFloat() && !b.isFloat())
        return a.toInt() == b.toInt();
    if (a.isFloat() && b.isFloat())
        return a.toFloat() == b.toFloat();
    // Exactly one side is a float here. It is turned into an integer rather than the reverse,
    // because 9007199254740993 as a double rounds to 9007199254740992.0 and the two would compare
    // equal.
    const double f = a.isFloat() ? a.toFloat() : b.toFloat();
    const std::int64_t i = a.isFloat() ? b.toInt() : a.toInt();
    if (!std::isfinite(f) || f != std::trunc(f))
        return false;
    // Doubles at or beyond 2^63 cannot equal any int64.
    if (f >= 9223372036854775808.0 || f < -9223372036854775808.0)
        return false;
    // The range check above keeps this cast defined; -2^63 itself passes, being a valid int64.
    return static_cast<std::int64_t>(f) == i;
}

}  // namespace

bool identical(const Value& a, const Value& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
        case Value::Type::None:
            return true;
        case Value::Type::Bool:
            return a.toBool() == b.toBool();
        case Value::Type::Int:
            return a.toInt() == b.toInt();
        case Value::Type::Float: {
            const double x = a.toFloat();
            const double y = b.toFloat();
            // Comparing bytes makes 0.0 and -0.0 differ and lets a NaN match a NaN with the same
            // bits, the reverse of == on doubles.
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Value::Type::Text:
            return a.text() == b.text();
        case Value::Type::List: {
            if (a.listPtr() == b.listPtr())
                return true;
            const List& la = a.list();
            const List& lb = b.list();
            if (la.size() != lb.size())
                return false;
            for (std::size_t i = 0; i < la.size(); ++i) {
                if (!identical(la[i], lb[i]))
                    return false;
            }
            return true;
        }
        case Value::Type::Dict: {
            if (a.dictPtr() == b.dictPtr())
                return true;
            const Dict& da = a.dict();
            const Dict& db = b.dict();
            if (da.size() != db.size())
                return false;
            // The two iterators move in step, which needs the equal sizes checked above; the same
            // entries in another order fail at the first differing key.
            auto ib = db.begin();
            for (auto ia = da.begin(); ia != da.end(); ++ia, ++ib) {
                if (ia->first != ib->first || !identical(ia->second, ib->second))
                    return false;
            }
            return true;
        }
    }
    return false;
}

std::size_t identityHash(const Value& v) {
    // Starting from the type gives True, 1 and 1.0 different seeds, and likewise an empty list and
    // an empty dictionary.
    std::size_t h = static_cast<std::size_t>(v.type()) * 0x9e3779b97f4a7c15ULL;
    // Each step folds in the current h, so the order of elements and keys counts, as it does in
    // identical.
    const auto mix = [&h](std::size_t x) { h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    switch (v.type()) {
        case Value::Type::None:
            break;
        case Value::Type::Bool:
            mix(v.toBool());
            break;
        case Value::Type::Int:
            mix(static_cast<std::size_t>(v.toInt()));
            break;
        case Value::Type::Float: {
            const double x = v.toFloat();
            std::uint64_t bits = 0;
            std::memcpy(&bits, &x, sizeof bits);
            mix(bits);
            break;
        }
        case Value::Type::Text:
            mix(qHash(v.text()));
            break;
        case Value::Type::List:
            for (const Value& item : v.list())
                mix(identityHash(item));
            break;
        case Value::Type::Dict:
            for (const auto& [k, item] : v.dict()) {
                mix(qHash(k));
                mix(identityHash(item));
            }
            break;
    }
    return h;
}

bool operator==(const Value& a, const Value& b) {
    // Numbers are settled first because True, 1 and 1.0 differ in type yet are equal, and the type
    // check below would reject them. A number on one side only gives false.
    if (a.isNumber() || b.isNumber()) {
        return a.isNumber() && b.isNumber() && numbersEqual(a, b);
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
        case Value::Type::None:
            return true;
        case Value::Type::Text:
            return a.text() == b.text();
        case Value::Type::List: {
            if (a.listPtr() == b.listPtr())
                return true;
            const List& la = a.list();
            const List& lb = b.list();
            if (la.size() != lb.size())
                return false;
            for (std::size_t i = 0; i < la.size(); ++i) {
                if (la[i] != lb[i])
                    return false;
            }
            return true;
        }
        case Value::Type::Dict:
            return a.dictPtr() == b.dictPtr() || a.dict() == b.dict();
        default:
            return false;
    }
}

// ---- Dict ----

Dict::Dict(std::initializer_list<Entry> items) {
    for (const auto& [k, v] : items)
        set(k, v);
}

Dict& Dict::operator=(const Dict& other) {
    if (this != &other) {
        entries_ = other.entries_;
        index_ = copyIndex(other);
    }
    return *this;
}

// Maps each key to its position in entries_. Const lookups call this, which is why index_ is
// mutable.
void Dict::buildIndex() const {
    index_ = std::make_unique<QHash<QString, std::size_t>>();
    index_->reserve(static_cast<qsizetype>(entries_.size()));
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_->insert(entries_[i].first, i);
}

std::ptrdiff_t Dict::indexOf(const QString& key) const {
    // Up to 11 entries are compared one by one; from 12 on the index is used, and built by the
    // first lookup that finds none.
    if (entries_.size() < kIndexThreshold) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key)
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    if (!index_)
        buildIndex();
    auto it = index_->constFind(key);
    return it == index_->constEnd() ? -1 : static_cast<std::ptrdiff_t>(*it);
}

// The pointer leads into entries_, so adding or removing a key can leave it dangling; do not hold
// it across such calls.
Value* Dict::find(const QString& key) {
    const auto i = indexOf(key);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

const Value* Dict::find(const QString& key) const {
    const auto i = indexOf(key);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

Value& Dict::at(const QString& key) {
    if (Value* v = find(key))
        return *v;
    throw ValueKeyError(QStringLiteral("missing key %1").arg(key));
}

const Value& Dict::at(const QString& key) const {
    if (const Value* v = find(key))
        return *v;
    throw ValueKeyError(QStringLiteral("missing key %1").arg(key));
}

void Dict::set(const QString& key, Value value) {
    if (Value* v = find(key)) {
        *v = std::move(value);
        return;
    }
    entries_.emplace_back(key, std::move(value));
    // An existing index is extended with the new last position, 19 for the 20th key. Without one
    // nothing is needed, since buildIndex later covers all entries.
    if (index_)
        index_->insert(key, entries_.size() - 1);
}

Value& Dict::operator[](const QString& key) {
    if (Value* v = find(key))
        return *v;
    set(key, Value());
    // The key was missing, so set has just appended it as the last entry.
    return entries_.back().second;
}

bool Dict::remove(const QString& key) {
    const auto i = indexOf(key);
    if (i < 0)
        return false;
    entries_.erase(entries_.begin() + i);
    // Entries behind the erased one moved down: after removing position 3, the key at 7 sits at 6.
    // The index still holds the old positions, so it is discarded and rebuilt on demand.
    dropIndex();
    return true;
}

void Dict::clear() {
    entries_.clear();
    dropIndex();
}

QStringList Dict::keys() const {
    QStringList out;
    out.reserve(static_cast<qsizetype>(entries_.size()));
    for (const auto& e : entries_)
        out.push_back(e.first);
    return out;
}

bool operator==(const Dict& a, const Dict& b) {
    // Keys are distinct within a dictionary, so equal sizes plus each key of a found in b mean
    // equal key sets, and b needs no walk of its own.
    if (a.size() != b.size())
        return false;
    for (const auto& [k, v] : a) {
        const Value* other = b.find(k);
        if (!other || *other != v)
            return false;
    }
    return true;
}

}  // namespace core
