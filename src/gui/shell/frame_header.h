#pragma once

#include "core/store/database.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/frames.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

namespace gui {

// The menu bar: the PROJECT menu and the page menus the access level allows.
class FrameHeader {
  public:
    static QPointer<QMainWindow> parent_frame;
    static void create(QMainWindow* parent);
    // Builds a new menu bar and installs it.
    static void UpdateFrame();
    // The allowed page-menu paths, in registry order, each once.
    static QList<PagePath> MethodGetHeaderConfig();
    // A menu label: padded with blanks to 12 characters.
    static QString padded(const QString& label);
    // PROJECT OPEN once its dialog has answered: an empty path is a
    // cancelled dialog; otherwise the project file is opened and the status
    // line tells the outcome (a file that cannot be opened at all ends the
    // command without a word, as the dialog only offers existing files).
    // When another session has the project open, or a plain copy is older
    // than its project file, it asks first and opens on the answer: none
    // is returned then.
    static std::optional<core::Database::OpenOutcome> openChosenProject(const QString& file);
    // The window's PROJECT_FILE argument: opened exactly as a file chosen in
    // PROJECT OPEN, except that a file that cannot be opened at all (missing,
    // read-only, locked) says "FILE NOT OPENED: " and the path, as
    // corvane-batch does, since nobody saw it chosen. Throws CommandError.
    static void openProjectArgument(const QString& file);
    // MANIFEST IMPORT once its file was chosen: the change set is worked out
    // in the background and shown for review; only APPLY imports the file,
    // exactly as the import without review did. True when it was applied.
    static bool importManifestReviewed(const QString& file);
};

}  // namespace gui
