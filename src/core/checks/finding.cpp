/*
 * Puts findings into one fixed order, counts them by severity, and holds the fixed texts for
 * severities and built-in checks. Sorting goes through compareTexts, which places empty texts
 * ahead of whatever Database::textLess orders.
 */
#include "core/checks/finding.h"

#include "core/store/database.h"

#include <algorithm>

namespace core {

QString severityName(Finding::Severity severity) {
    switch (severity) {
        case Finding::Severity::Error:
            return QStringLiteral("error");
        case Finding::Severity::Warning:
            return QStringLiteral("warning");
        case Finding::Severity::Note:
            return QStringLiteral("note");
    }
    return {};
}

namespace {

// Empty texts first, then in text order.
int compareTexts(const QString& a, const QString& b) {
    if (a == b)
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    // Equal and empty texts are settled above, so textLess only sees two different texts with
    // content.
    return Database::textLess(a, b) ? -1 : 1;
}

}  // namespace

void sortFindings(Findings& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        // Relies on the enum's declaration order: Error, Warning, Note.
        if (a.severity != b.severity)
            return a.severity < b.severity;
        // The first field that differs decides. With both machines "M1" and tags "" and "T1", the
        // second round gives -1, so the finding without a tag comes first. Pointers spare copying
        // the strings.
        for (const auto& [x, y] : {std::pair{&a.machine, &b.machine},
                                   {&a.tag, &b.tag},
                                   {&a.member, &b.member},
                                   {&a.rule, &b.rule},
                                   {&a.message, &b.message}}) {
            if (const int c = compareTexts(*x, *y))
                return c < 0;
        }
        return a.line < b.line;
    });
}

int countOf(const Findings& findings, Finding::Severity severity) {
    return static_cast<int>(
        std::count_if(findings.begin(), findings.end(),
                      [severity](const Finding& f) { return f.severity == severity; }));
}

const QStringList& builtinCheckIds() {
    // "rules-text" is not in this list; it has its own constant, kRulesTextId.
    static const QStringList ids = {
        QStringLiteral("mapping-error"),      QStringLiteral("orphan-data-edit"),
        QStringLiteral("orphan-config-edit"), QStringLiteral("script-escape"),
        QStringLiteral("unassigned-member"),  QStringLiteral("mixed-kinds"),
        QStringLiteral("shared-tag"),         QStringLiteral("genescript-unknown-component"),
        QStringLiteral("genescript-missing"), QStringLiteral("library-missing"),
        QStringLiteral("setting-missing"),
    };
    return ids;
}

}  // namespace core
