/*
 * Turns a finished check report into plain text, JSON or JUnit XML and returns the bytes for the
 * caller to write. The text and JUnit forms build their lines with the same helpers, so a finding
 * reads alike in both, while the JSON form gives each field by itself and adds the origin of a
 * value. Strictness matters to the JUnit form alone, where it decides whether a warning fails a
 * test case.
 */
#include "core/checks/check_report.h"

#include "core/store/provenance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QXmlStreamWriter>

namespace core {

using Severity = Finding::Severity;

namespace {

// Only 1 takes the singular, so zero gives "0 errors".
QString count(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// All three counts are written even when they are zero, which keeps the form fixed: "1 error, 0
// warnings, 2 notes".
QString totals(const Findings& findings) {
    return count(countOf(findings, Severity::Error), "error", "errors") + QStringLiteral(", ") +
           count(countOf(findings, Severity::Warning), "warning", "warnings") +
           QStringLiteral(", ") + count(countOf(findings, Severity::Note), "note", "notes");
}

// The finding's line number is not written here, so a check that wants it seen must put it in the
// message, as script-escape does.
QString line(const Finding& f) {
    return severityName(f.severity).toUpper() + QLatin1Char(' ') + findingPlace(f) +
           QStringLiteral(": ") + f.message + QStringLiteral(" [") + f.rule + QLatin1Char(']');
}

// A default QJsonValue is null, so a field that does not apply is still present in the object, as
// null.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// XML 1.0 has no place for most control characters, which a value from a
// file may hold: they are shown as U+FFFD.
QString xmlSafe(QString text) {
    // Newline, tab and carriage return are the control characters that XML allows, so they stay.
    // Each character is replaced by one other, on the function's own copy of the text.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t' && u != u'\r') || u == 0xfffe || u == 0xffff)
            c = QChar(0xfffd);
    }
    return text;
}

// Whether a finding fails the check: errors always, warnings when strict.
bool fails(const Finding& f, bool strict) {
    return f.severity == Severity::Error || (strict && f.severity == Severity::Warning);
}

}  // namespace

// Joins what is known, from the machine down to the member. M1, T1 and SPEED give "M1 > T1 >
// SPEED"; the component PUMP with the member SPEED gives "PUMP > SPEED"; nothing at all gives
// "PROJECT". If a machine is set without a tag, the component is not shown.
QString findingPlace(const Finding& finding) {
    QStringList parts;
    // The component stands for the atto where the finding names none.
    const QString& atto =
        finding.tag.isEmpty() && finding.machine.isEmpty() ? finding.component : finding.tag;
    // The reference above is bound to a field of the finding and not to a copy, so taking its
    // address here is valid.
    for (const QString* part : {&finding.machine, &atto, &finding.member}) {
        if (!part->isEmpty())
            parts.push_back(*part);
    }
    return parts.isEmpty() ? QStringLiteral("PROJECT") : parts.join(QStringLiteral(" > "));
}

QByteArray checkText(const FrameCheck::Report& report) {
    QString out;
    for (const Finding& f : report.findings)
        out += line(f) + QLatin1Char('\n');
    // Written also when there are no findings, so the text is never empty.
    out += totals(report.findings) + QLatin1Char('\n');
    return out.toUtf8();
}

QByteArray checkJson(const FrameCheck::Report& report) {
    QJsonArray findings;
    for (const Finding& f : report.findings) {
        QJsonObject o;
        o.insert(QStringLiteral("severity"), severityName(f.severity));
        o.insert(QStringLiteral("rule"), f.rule);
        o.insert(QStringLiteral("machine"), textOrNull(f.machine));
        o.insert(QStringLiteral("tag"), textOrNull(f.tag));
        o.insert(QStringLiteral("component"), textOrNull(f.component));
        o.insert(QStringLiteral("member"), textOrNull(f.member));
        o.insert(QStringLiteral("message"), f.message);
        // A line of zero or less means that the finding has none.
        o.insert(QStringLiteral("line"), f.line > 0 ? QJsonValue(f.line) : QJsonValue());
        // The flag decides and not the value itself, so an empty value is not mistaken for a
        // missing one.
        o.insert(QStringLiteral("value"), f.hasValue ? QJsonValue(f.value) : QJsonValue());
        o.insert(QStringLiteral("origin"),
                 f.hasValue ? QJsonValue(Provenance::describe(f.machine, f.tag, f.member, f.value))
                            : QJsonValue());
        findings.push_back(o);
    }
    QJsonObject summary;
    summary.insert(QStringLiteral("errors"), countOf(report.findings, Severity::Error));
    summary.insert(QStringLiteral("warnings"), countOf(report.findings, Severity::Warning));
    summary.insert(QStringLiteral("notes"), countOf(report.findings, Severity::Note));
    QJsonObject root;
    root.insert(QStringLiteral("findings"), findings);
    root.insert(QStringLiteral("machines"), QJsonArray::fromStringList(report.machines));
    root.insert(QStringLiteral("rules"), QJsonArray::fromStringList(report.rules));
    root.insert(QStringLiteral("summary"), summary);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray checkJunit(const FrameCheck::Report& report, bool strict) {
    // Every built-in check and every rule is a test case, also when it
    // found nothing; findings of a rule the text no longer defines (a rule
    // that failed to register) get a case of their own.
    QMap<QString, Findings> byRule;
    // Findings keep the report's order within a rule, while the map sorts the rules by name, which
    // fixes the order of the cases added below.
    for (const Finding& f : report.findings)
        byRule[f.rule].push_back(f);
    struct Suite {
        QString name;
        QString classname;
        QStringList cases;
    };
    Suite builtin{QStringLiteral("built-in checks"), QStringLiteral("corvane.builtin"),
                  builtinCheckIds()};
    Suite rules{QStringLiteral("rules"), QStringLiteral("corvane.rules"), report.rules};
    for (auto it = byRule.cbegin(); it != byRule.cend(); ++it) {
        if (!builtin.cases.contains(it.key()) && !rules.cases.contains(it.key()))
            rules.cases.push_back(it.key());
    }
    QList<Suite> suites{builtin};
    // The suite is also written when the rules ran but there is no case to show; it then stands
    // there with zero tests.
    if (report.rulesRan || rules.cases.size() > 0)
        suites.push_back(rules);

    // A case fails once, however many findings it has: three errors under one rule are one
    // failure. An identifier without findings gives an empty list and passes.
    auto failed = [&byRule, strict](const QString& id) {
        for (const Finding& f : byRule.value(id)) {
            if (fails(f, strict))
                return true;
        }
        return false;
    };
    // Counted before anything is written, because the totals are attributes of the root element
    // and the writer cannot go back to it.
    int tests = 0;
    int failures = 0;
    for (const Suite& s : suites) {
        tests += static_cast<int>(s.cases.size());
        for (const QString& id : s.cases)
            failures += failed(id) ? 1 : 0;
    }

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("corvane check"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    // In JUnit an error is a test that could not be carried out. Findings of severity Error count
    // as failures, so this stays at zero here and in each suite.
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    for (const Suite& s : suites) {
        int suiteFailures = 0;
        for (const QString& id : s.cases)
            suiteFailures += failed(id) ? 1 : 0;
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), s.name);
        xml.writeAttribute(QStringLiteral("tests"), QString::number(s.cases.size()));
        xml.writeAttribute(QStringLiteral("failures"), QString::number(suiteFailures));
        xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
        for (const QString& id : s.cases) {
            const Findings found = byRule.value(id);
            xml.writeStartElement(QStringLiteral("testcase"));
            xml.writeAttribute(QStringLiteral("classname"), s.classname);
            xml.writeAttribute(QStringLiteral("name"), xmlSafe(id));
            // When not strict, a rule with 1 error and 2 warnings gets a failure element holding
            // the error and a system-out element holding the warnings. The failure's message
            // counts all of them: "1 error, 2 warnings, 0 notes".
            QStringList failing;
            QStringList others;
            for (const Finding& f : found)
                (fails(f, strict) ? failing : others).push_back(line(f));
            // Uses the same test as the counts above, so the number of failure elements agrees
            // with the failures attributes.
            if (!failing.isEmpty()) {
                xml.writeStartElement(QStringLiteral("failure"));
                xml.writeAttribute(QStringLiteral("type"), id);
                xml.writeAttribute(QStringLiteral("message"), totals(found));
                xml.writeCharacters(xmlSafe(failing.join(QLatin1Char('\n'))));
                xml.writeEndElement();
            }
            if (!others.isEmpty())
                xml.writeTextElement(QStringLiteral("system-out"),
                                     xmlSafe(others.join(QLatin1Char('\n'))));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

}  // namespace core
