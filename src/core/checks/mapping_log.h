#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace core {

// The rows a mapping wrote about something that went wrong, grouped: an
// error (its "Error Point at" row and the rows that follow it) or a failed
// default-table entry (the "Error Mapping" status row), with what they name.
struct MappingLogEntry {
    enum class Place {
        Atto,        // an atto's table script: component and tag known
        TableEntry,  // one default-table entry of an atto: component, member, tag
        AllScript,   // an ALL script: it may set any atto's values
        Machine,     // anything else: the pass of the whole machine
    };
    Place place = Place::Machine;
    QString component;
    QString tag;
    QString member;
    // What failed: the text after "Error: " (or of the status row).
    QString error;
    // The rows exactly as logged.
    QStringList rows;

    // Whether the entry may have changed (or failed to set) the atto's values.
    bool touches(const QString& atto) const;
};

// The entries of a part of the log text, in the order written.
std::vector<MappingLogEntry> mappingLogEntries(const QString& log);

}  // namespace core
