#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace gui {

// The installation settings (file key, user names, access codes) made from
// the window: the question asked when a start finds none, and the pop-up
// that creates them as `corvane-batch config init`, `set-code` and
// `set-user` do, in the same file.
class FirstStart {
  public:
    // No file key, or no access code at any level: nothing can be opened or
    // saved and no code is recognised.
    static bool settingsMissing();
    // Whether any access level has a code: without one no code typed can
    // be recognised.
    static bool anyAccessCode();
    // At start-up: while settings are missing, asks CREATE INSTALLATION
    // SETTINGS? (YES opens the settings pop-up; NO leaves the idle view's
    // explanation). Nothing when they are there.
    static void offerIfNeeded();
    // The settings pop-up (PROJECT > INSTALLATION SETTINGS).
    static QWidget* PopUpInstallationSettings();
    // The open settings pop-up, or null.
    static QPointer<QWidget> SETTINGS_ROOT;

    // What the settings pop-up stores, checked first: every code that is
    // given must hold a letter, level 0 must have one, a key must be the
    // 44-character form. Returns the reason it was refused, or an empty
    // text once stored.
    struct Entries {
        QString keyText;   // empty: a new random key (or the key already set)
        QString users[6];  // empty: left as it is
        QString codes[6];  // empty: no code for that level
    };
    static QString createSettings(const Entries& entries);
};

}  // namespace gui
