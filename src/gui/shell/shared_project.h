#pragma once

#include "core/store/database.h"

#include <QString>

#include <functional>
#include <optional>

namespace gui {

// The window's saves and opens of a project that other sessions may share:
// a save that would replace a project file another session wrote since it
// was read asks before it does; an open asks when another session has the
// project open, or when a plain copy is older than its project file; the
// window keeps a lock beside the project file while it has it open.
class SharedProject {
  public:
    // PROJECT SAVE. When the save is refused because the project file
    // changed (or another session holds it), asks "THE PROJECT FILE CHANGED
    // SINCE IT WAS OPENED" with SHOW CHANGES, SAVE A COPY, OVERWRITE and
    // CANCEL. `then` runs once the project is saved; `onCancel` when it is
    // not (cancelled, only a copy saved, or the save failed, whose message
    // the command guard shows).
    static void save(const std::function<void()>& then = {},
                     const std::function<void()>& onCancel = {});

    // PROJECT OPEN of a chosen file. Asks first when another session has the
    // project open (OPEN READ-ONLY, OPEN ANYWAY, CANCEL) and, at level 0,
    // when the plain copy is older than its project file (OPEN THE PROJECT
    // FILE, OPEN THIS COPY, CANCEL); opens on the answer. The outcome when it
    // opened without asking; none when it asked.
    static std::optional<core::Database::OpenOutcome> open(const QString& file);

    // The window lets go of its project (it closes, or opens another).
    static void letGo();
};

}  // namespace gui
