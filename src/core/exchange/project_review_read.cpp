// Reading project, engine and generator files for review: their records,
// encoded or plain, in the order the plain copy lists them.
#include "core/exchange/project_diff.h"

#include "core/files/generator.h"
#include "core/files/plain_file.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace core {

using namespace records;

namespace {

char firstNonBlank(std::string_view bytes) {
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return c;
    }
    return '\0';
}

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

[[noreturn]] void unreadable(const QString& path, const QString& why) {
    throw CommandError(QStringLiteral("FILE NOT READABLE: %1: %2").arg(path, why));
}

// Record lines, as the plain copies and the engine and generator files hold
// them. Each line is read where it stands in the text: a file of millions of
// short records is read in one pass without a copy per line.
List recordsOfLines(const QByteArray& text, const QString& path) {
    List records;
    records.reserve(static_cast<std::size_t>(text.count('\n')) + 1);
    const char* const begin = text.constData();
    const char* const end = begin + text.size();
    int number = 0;
    for (const char* at = begin; at <= end;) {
        const char* stop = static_cast<const char*>(std::memchr(at, '\n', end - at));
        if (!stop)
            stop = end;
        ++number;
        const std::string_view line(at, static_cast<std::size_t>(stop - at));
        at = stop + 1;
        if (firstNonBlank(line) == '\0')
            continue;
        Value record;
        try {
            record = readLiteral(line);
        } catch (const ValueError&) {
            unreadable(path, QStringLiteral("line %1 is not a record").arg(number));
        }
        if (!isRecord(record))
            unreadable(path, QStringLiteral("line %1 is not a record").arg(number));
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

bool isRecord(const Value& v) {
    return v.isList() && !v.list().empty() && v.list().front().isText();
}

List storeRecords(const Value& store) {
    List records;
    if (!store.isDict())
        return records;
    for (const auto& [kind, list] : store.dict()) {
        if (!list.isList())
            continue;
        for (const Value& r : list.list())
            records.push_back(r);
    }
    return records;
}

List readRecordsOfFile(const QString& path) {
    PlainFile file = readPlainFile(path);
    if (file.status == PlainFile::Status::NotAFile)
        throw CommandError(notAFileMessage(path, file));
    if (file.status != PlainFile::Status::Read)
        throw CommandError(QStringLiteral("FILE NOT OPENED: ") + path);
    QByteArray text = Generator::universalLineEnds(std::move(file.bytes));

    char first = firstNonBlank(view(text));
    if (first == '\0')
        unreadable(path, QStringLiteral("the file is empty"));
    // Plain copies begin with a record or a store; anything else is a token.
    if (first != '[' && first != '{') {
        Generator::fileKey();  // a missing key is said as such
        try {
            text = Generator::universalLineEnds(Generator::decodeBytes(text.trimmed()));
        } catch (const CommandError&) {
            unreadable(path, QStringLiteral("not a file encoded with this installation's key"));
        }
        first = firstNonBlank(view(text));
    }
    if (first != '{')
        return recordsOfLines(text, path);

    // An encoded project holds the whole store as one literal.
    Value store;
    try {
        store = readLiteral(text);
    } catch (const ValueError&) {
        unreadable(path, QStringLiteral("the store is not readable"));
    }
    if (!store.isDict())
        unreadable(path, QStringLiteral("the store is not readable"));
    for (const auto& [kind, list] : store.dict()) {
        if (!list.isList())
            unreadable(path, QStringLiteral("the records of %1 are not a list").arg(kind));
        for (const Value& r : list.list()) {
            if (!isRecord(r))
                unreadable(path, QStringLiteral("a record of %1 is malformed").arg(kind));
        }
    }
    return storeRecords(store);
}

}  // namespace core
