#include "gui/shell/system_config.h"

#include "core/files/generator.h"
#include "core/store/database.h"

#include <QSettings>
#include <QSysInfo>
#include <QThread>

#include <iostream>

namespace gui {

namespace {

// The registry of the current user through QSettings' native format; on
// Windows that is HKEY_CURRENT_USER itself.
class NativeRegistry : public SystemConfig::Registry {
  public:
    bool setDefaultValue(const QString& keyPath, const QString& text) override {
        QSettings key(QStringLiteral("HKEY_CURRENT_USER\\") + keyPath, QSettings::NativeFormat);
        // QSettings maps the name "Default" to a key's unnamed default value on Windows, which is
        // where the shell looks for these texts.
        key.setValue(QStringLiteral("Default"), text);
        // setValue alone may only queue the change; sync writes it out, so the status read next
        // tells whether the write worked.
        key.sync();
        return key.status() == QSettings::NoError;
    }
};

struct Registration {
    // Held without the dot, since it forms both the extension's key and the class name.
    const char* extension;
    const char* description;
    const char* icon;
};

constexpr Registration kRegistrations[] = {
    {"cve", "Corvane Engine", "ICO_ENGINE.ico"},
    {"cvp", "Corvane Project", "ICO_PROJECT.ico"},
    {"cvg", "Corvane Generator", "ICO_GENERATOR.ico"},
};

}  // namespace

QString SystemConfig::osName() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("Darwin");
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    // Any other kernel keeps the name Qt reports, such as "freebsd".
    return kernel;
}

void SystemConfig::ConfigureIcons() {
    NativeRegistry registry;
    ConfigureIcons(registry, osName(), [] { QThread::sleep(1); });
}

void SystemConfig::ConfigureIcons(Registry& registry, const QString& os,
                                  const std::function<void()>& pause) {
    if (os != QLatin1String("Windows")) {
        std::cout << "The operating system is " << os.toStdString() << "." << std::endl;
        return;
    }
    bool first = true;
    for (const Registration& r : kRegistrations) {
        // The pause falls between registrations only: three entries give two pauses, also when an
        // earlier entry failed.
        if (!first)
            pause();
        first = false;
        // A failing registration ends quietly; the next one still runs.
        try {
            const QString extension = QString::fromLatin1(r.extension);
            // For "cvp" the class is "cvpfile": the key .cvp points to it, and its own key carries
            // the description and, under DefaultIcon, the icon path. A failed write skips the rest
            // of that entry, while values already written stay.
            const QString className = extension + QStringLiteral("file");
            const QString iconPath =
                core::Generator::getPathString({core::Database::FOLDER_CONFIGURATION}) +
                QString::fromLatin1(r.icon);
            if (!registry.setDefaultValue(QStringLiteral("Software\\Classes\\.") + extension,
                                          className))
                continue;
            if (!registry.setDefaultValue(QStringLiteral("Software\\Classes\\") + className,
                                          QString::fromLatin1(r.description))) {
                continue;
            }
            registry.setDefaultValue(
                QStringLiteral("Software\\Classes\\") + className + QStringLiteral("\\DefaultIcon"),
                iconPath);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace gui
