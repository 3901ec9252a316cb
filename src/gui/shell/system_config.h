#pragma once

#include <QString>

#include <functional>

namespace gui {

// The desktop shell's description and icon of the three file kinds, for the
// current user. On Windows the values go to the registry (through
// QSettings' native format); elsewhere there is no such registry.
class SystemConfig {
  public:
    // Where the registrations are written: the default value of a key path
    // under HKEY_CURRENT_USER.
    class Registry {
      public:
        virtual ~Registry() = default;
        // False when the key cannot be created or opened.
        virtual bool setDefaultValue(const QString& keyPath, const QString& text) = 0;
    };

    // The operating system as the system names it: Windows, Linux, Darwin, ...
    static QString osName();
    static void ConfigureIcons();
    // The registrations themselves, with the registry, the system name and
    // the pause between registrations given.
    static void ConfigureIcons(Registry& registry, const QString& os,
                               const std::function<void()>& pause);
};

}  // namespace gui
