/*
 * Decides which texts can stand as names in the scripting language and finds the defined names
 * that cannot. isScriptName holds the whole test and the other functions build on it:
 * requireScriptName throws for one name, scriptNameFaults walks the store's ADD records, and
 * requireScriptNames turns that result into a refusal. scriptNameFaultsIn applies the same test to
 * a list handed in. The store is only read here.
 */
#include "core/store/script_names.h"

#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

#include <QChar>

#include <array>

namespace core {

namespace {

// The language's hard keywords; soft keywords (match, case, type, _) are
// names like any other.
constexpr std::array<const char*, 35> kKeywords = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};

// Letters, decimal digits and "_" only; a letter first when `first`.
// U+2E2F VERTICAL TILDE is a letter the language does not take in names.
bool nameCharacters(const QString& text, bool letterFirst) {
    bool first = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A character beyond 16 bits is stored as two units. They are joined and the second is
        // skipped, so the letter and digit tests see the whole character.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // Half of a surrogate pair on its own is no character.
            return false;
        }
        const bool letter = QChar::isLetter(c) && c != U'\u2e2f';
        // "_" is not a letter, so with letterFirst "_x" is refused while "x_1" passes.
        if (first && letterFirst && !letter)
            return false;
        first = false;
        if (!letter && c != U'_' && QChar::category(c) != QChar::Number_DecimalDigit)
            return false;
    }
    return true;
}

bool normalised(const QString& text) {
    // A full-width X turns into a plain X under this form, so it differs from its input and fails.
    return text.normalized(QString::NormalizationForm_KC) == text;
}

}  // namespace

bool isScriptName(const QString& name) {
    if (name.isEmpty() || !nameCharacters(name, true) || !normalised(name))
        return false;
    // data_<member> and setting_<setting> hold the lower-case form.
    const QString lower = name.toLower();
    if (!nameCharacters(lower, false) || !normalised(lower))
        return false;
    // The comparison is case-sensitive and uses the name as given: "for" is refused, "FOR" passes.
    // The lower-case form needs no such check, as its prefix keeps it from being a keyword.
    for (const char* keyword : kKeywords) {
        if (name == QLatin1String(keyword))
            return false;
    }
    return true;
}

QString scriptNameRule() {
    return QStringLiteral("names are letters, digits and _, beginning with a letter");
}

QString quotedName(const QString& name) {
    return QLatin1Char('"') + doubleQuotedBody(name) + QLatin1Char('"');
}

void requireScriptName(const QString& name, const QString& list) {
    if (!isScriptName(name)) {
        throw CommandError(QStringLiteral("NOT A NAME SCRIPTS CAN USE: %1 %2 (%3)")
                               .arg(list, quotedName(name), scriptNameRule()));
    }
}

bool isScriptNameList(const QString& list) {
    return list == records::CONFIG_GLOBAL || list == records::CONFIG_COMPONENT ||
           list == records::CONFIG_DATA;
}

namespace {

// A record [ADD, list, name] of a list whose names become script names.
const Value* definedScriptName(const Value& record) {
    // The size check comes first because fields 0 to 2 are read below. The name itself may be
    // something other than text, and callers count that as a fault.
    if (!record.isList() || record.list().size() < 3)
        return nullptr;
    const List& f = record.list();
    if (f[0] != Value(records::ADD) || !f[1].isText() || !isScriptNameList(f[1].text()))
        return nullptr;
    return &f[2];
}

QString fault(const QString& list, qsizetype place, const Value& name) {
    return QStringLiteral("%1 %2 %3").arg(list).arg(place).arg(quotedName(plainText(name)));
}

}  // namespace

QStringList scriptNameFaults() {
    QStringList faults;
    if (!Database::list_of_tags.isDict())
        return faults;
    const Value* add = Database::list_of_tags.dict().find(records::ADD);
    if (!add || !add->isList())
        return faults;
    for (const QString& list :
         {records::CONFIG_GLOBAL, records::CONFIG_COMPONENT, records::CONFIG_DATA}) {
        // The place counts this list's records only, good names included. With COMPONENT "A", DATA
        // "B" and COMPONENT "X=0" in that order, the fault reads COMPONENT 2.
        qsizetype place = 0;
        for (const Value& record : add->list()) {
            const Value* name = definedScriptName(record);
            if (!name || record.list()[1].text() != list)
                continue;
            ++place;
            if (!name->isText() || !isScriptName(name->text()))
                faults.push_back(fault(list, place, *name));
        }
    }
    return faults;
}

void requireScriptNames() {
    const QStringList faults = scriptNameFaults();
    if (!faults.isEmpty()) {
        throw CommandError(QStringLiteral("RUN REFUSED - RENAME FIRST: %1 (%2)")
                               .arg(faults.join(QStringLiteral(", ")), scriptNameRule()));
    }
}

QStringList scriptNameFaultsIn(const List& records) {
    QStringList faults;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Value* name = definedScriptName(records[i]);
        if (name && (!name->isText() || !isScriptName(name->text()))) {
            // This number counts every record of the input, also those that define no script name,
            // unlike the place in scriptNameFaults.
            faults.push_back(QStringLiteral("record %1: %2 %3")
                                 .arg(i + 1)
                                 .arg(records[i].list()[1].text(), quotedName(plainText(*name))));
        }
    }
    return faults;
}

}  // namespace core
