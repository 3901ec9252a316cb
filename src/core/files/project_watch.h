#pragma once

#include "core/store/value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace core {

// What this session last saw of the files a save replaces (the project file
// and its plain copy), so that a save never silently replaces a file another
// session wrote meanwhile. Each file is remembered by its identity (device,
// inode, size, times) and the SHA-256 of its bytes: when the identity is
// unchanged the file is, and otherwise the bytes decide, so a file written
// again with the same content is no change.
class ProjectFileWatch {
  public:
    // Who the file is, as the file system tells it.
    struct Stamp {
        bool exists = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long modified = 0;  // nanoseconds
        long long changed = 0;

        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);

    // Remembers the file as it is now (missing counts as a state).
    static void look(const QString& path);
    // Remembers the file as read: its stamp taken before reading, and the
    // bytes read (a change between the two then shows as one).
    static void read(const QString& path, const Stamp& before, QByteArrayView bytes);
    // Remembers the file as just written with these bytes.
    static void wrote(const QString& path, const QByteArray& bytes);
    // Remembers that the file holds a newer store than the plain copy that
    // was opened instead: a save over it is a change to ask about.
    static void markNewer(const QString& path);
    // Why the file is not as last seen (written by another session since,
    // newer than the plain copy opened, there although this session never
    // read it); none when it is as seen. A file never looked at is expected
    // to be missing.
    static std::optional<QString> changeOf(const QString& path);
    // Forgets every file: another project is open.
    static void forget();
    // A project file marked newer than the plain copy opened; none when none is.
    static std::optional<QString> newerFile();
    // What is remembered, as [path, hash in hex, newer] lists, for a
    // recovery copy; and taken back from one (by the bytes alone: the
    // files' stamps belong to the ended session).
    static Value seenFiles();
    static void takeSeenFiles(const Value& seen);

    // The plain copy "<p>_DUMMY.cvp" opened at level 0 is older than its
    // project file "<p>_PROJECT.cvp", which holds a different store: the
    // project file's path; none otherwise (also when it cannot be read with
    // the key, or holds the same records).
    static std::optional<QString> newerProjectFile(const QString& plainCopy,
                                                   const QByteArray& plainText);

    // SHA-256 of the bytes.
    static QByteArray hashOf(QByteArrayView bytes);
};

// The plain project copy of a store: each record's literal and a line feed,
// kind after kind in store order.
QByteArray plainCopyText(const Value& store);

}  // namespace core
