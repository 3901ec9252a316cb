#pragma once

#include <QString>

#include <optional>

namespace core {

// The lock the window keeps beside a project file while it has the project
// open, so that a second session opening it learns who else works on it:
// ".~lock.<file>#" in the file's folder, one line "user,host,process,time".
// A lock left by a process of this host that has ended belongs to nobody
// and is taken over.
class ProjectLock {
  public:
    struct Holder {
        QString user;
        QString host;
        long long pid = 0;
        QString time;
    };

    // The project file a lock guards when `opened` is opened: the file
    // itself or, for a plain copy "<p>_DUMMY.cvp", its "<p>_PROJECT.cvp".
    static QString guardedFile(const QString& opened);
    static QString lockPath(const QString& projectFile);

    // Who else has the project open: a live process of this host other than
    // this one, or a process of another host (whose life cannot be told).
    static std::optional<Holder> otherHolder(const QString& projectFile);
    // "USER ON HOST (PROCESS 123) SINCE 2026-12-18 09:45"
    static QString describe(const Holder& holder);

    // Takes the lock of the project file for this process, letting go of
    // the one it held before. False (nothing taken) when another holds it.
    static bool take(const QString& projectFile);
    // Lets go of the lock this process holds, if any (removing the file
    // only while it is still this process's).
    static void release();
    // The project file whose lock this process holds; empty when none.
    static QString held();

    // The user chose to open the project although another holds it (OPEN
    // ANYWAY): that lock does not stop this session's saves.
    static void disregard(const QString& projectFile);
    // The user chose OPEN READ-ONLY: saves over this file are refused.
    static void openReadOnly(const QString& projectFile);
    static bool readOnly(const QString& projectFile);
    // The lock stands in the way of a save over the project file: another
    // holds it and the user has not chosen to disregard it.
    static std::optional<Holder> blocksSave(const QString& projectFile);

    // Lets go of the lock and forgets the choices above.
    static void reset();
};

}  // namespace core
