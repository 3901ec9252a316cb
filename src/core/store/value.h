#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace core {

class Value;
class Dict;

using List = std::vector<Value>;
using ListPtr = std::shared_ptr<List>;
using DictPtr = std::shared_ptr<Dict>;

// One value of a record: no value, boolean, integer, float, text, list or
// ordered dictionary. Lists and dictionaries are held by shared pointer, so
// copying a Value copies a reference: a record taken from the store and
// changed is changed in the store.
class Value {
  public:
    enum class Type { None, Bool, Int, Float, Text, List, Dict };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(static_cast<std::int64_t>(i)) {}
    Value(long i) : data_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : data_(static_cast<std::int64_t>(i)) {}
    Value(double d) : data_(d) {}
    Value(const QString& s) : data_(s) {}
    Value(QString&& s) : data_(std::move(s)) {}
    Value(const char* s) : data_(QString::fromUtf8(s)) {}
    Value(QLatin1StringView s) : data_(QString(s)) {}
    Value(ListPtr l) : data_(l ? std::move(l) : std::make_shared<List>()) {}
    Value(DictPtr d) : data_(d ? std::move(d) : std::make_shared<Dict>()) {}

    // A new list or dictionary holding the given elements.
    static Value makeList(std::initializer_list<Value> items = {});
    static Value makeList(List items);
    static Value makeDict(std::initializer_list<std::pair<QString, Value>> items = {});
    static Value makeDict(Dict items);

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNone() const { return type() == Type::None; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isFloat() const { return type() == Type::Float; }
    bool isText() const { return type() == Type::Text; }
    bool isList() const { return type() == Type::List; }
    bool isDict() const { return type() == Type::Dict; }
    // Booleans, integers and floats take part in numeric comparison.
    bool isNumber() const { return isBool() || isInt() || isFloat(); }

    // Accessors; calling one for another type throws ValueTypeError.
    bool toBool() const;
    std::int64_t toInt() const;
    double toFloat() const;
    const QString& text() const;
    List& list() const;
    Dict& dict() const;
    const ListPtr& listPtr() const;
    const DictPtr& dictPtr() const;

    // The text, or an empty text when the value is not a text.
    QString textOr(const QString& fallback = {}) const;

    // Element access for records: throws ValueTypeError when this is not a
    // list and ValueIndexError when the index is out of range.
    Value& at(std::size_t index) const;

    // Equality of the store: 1 == 1.0 == True, text never equals a number,
    // dictionaries compare without regard to key order.
    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

    // Same object for lists and dictionaries (reference identity).
    bool sameObject(const Value& other) const;

    // Exactly the same value: same kinds all the way down (1, 1.0 and True
    // differ), floats bit for bit, dictionaries in the same key order. What
    // a file would hold is the same exactly when this holds.
    friend bool identical(const Value& a, const Value& b);
    // A hash that agrees with identical().
    friend std::size_t identityHash(const Value& v);

    // An independent copy all the way down.
    Value deepCopy() const;

    const char* typeName() const;

  private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, ListPtr, DictPtr> data_;
};

// Dictionary with text keys that keeps insertion order. Setting an existing
// key keeps its place and replaces its value.
class Dict {
  public:
    using Entry = std::pair<QString, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    Dict() = default;
    Dict(std::initializer_list<Entry> items);
    // A copy shares the key index (an implicitly shared hash) until either
    // side gains a key: rows copied from one template look keys up at once.
    Dict(const Dict& other) : entries_(other.entries_), index_(copyIndex(other)) {}
    Dict(Dict&&) noexcept = default;
    Dict& operator=(const Dict& other);
    Dict& operator=(Dict&&) noexcept = default;

    // Takes entries whose keys are known to be distinct, in their order.
    static Dict fromUniqueEntries(std::vector<Entry> entries) {
        Dict d;
        d.entries_ = std::move(entries);
        return d;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }

    // Position of the key, or -1.
    std::ptrdiff_t indexOf(const QString& key) const;
    Value* find(const QString& key);
    const Value* find(const QString& key) const;
    // Throws ValueKeyError when the key is missing.
    Value& at(const QString& key);
    const Value& at(const QString& key) const;

    // Sets the value: a new key goes to the end, a known key keeps its place.
    void set(const QString& key, Value value);
    // Inserts with a default (no value) when missing, like a mapping lookup.
    Value& operator[](const QString& key);
    bool remove(const QString& key);
    void clear();
    void reserve(std::size_t n) { entries_.reserve(n); }

    QStringList keys() const;
    const Entry& entryAt(std::size_t i) const { return entries_[i]; }
    Entry& entryAt(std::size_t i) { return entries_[i]; }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    friend bool operator==(const Dict& a, const Dict& b);

  private:
    // Small dictionaries are scanned; larger ones get a key index on demand.
    static constexpr std::size_t kIndexThreshold = 12;
    void dropIndex() { index_.reset(); }
    void buildIndex() const;
    static std::unique_ptr<QHash<QString, std::size_t>> copyIndex(const Dict& other) {
        return other.index_ ? std::make_unique<QHash<QString, std::size_t>>(*other.index_)
                            : nullptr;
    }

    std::vector<Entry> entries_;
    mutable std::unique_ptr<QHash<QString, std::size_t>> index_;
};

// Thrown by the typed accessors; commands catch it and report a failure.
class ValueError : public std::exception {
  public:
    explicit ValueError(QString message);
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& message() const { return message_; }

  private:
    QString message_;
    QByteArray utf8_;
};
class ValueTypeError : public ValueError {
    using ValueError::ValueError;
};
class ValueIndexError : public ValueError {
    using ValueError::ValueError;
};
class ValueKeyError : public ValueError {
    using ValueError::ValueError;
};

}  // namespace core
