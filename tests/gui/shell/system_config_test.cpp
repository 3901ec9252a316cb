/*
 * Checks which registry values the file type registration writes, by handing it an in-memory
 * registry, the name of a system and a counter in place of a real pause.
 */
#include "gui/shell/system_config.h"
#include "support/gui_fixture.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

namespace {

class FakeRegistry : public gui::SystemConfig::Registry {
  public:
    bool setDefaultValue(const QString& keyPath, const QString& text) override {
        // Every string ends with the empty string, so without the second test an unset refuse
        // would turn down all writes.
        if (keyPath.endsWith(refuse) && !refuse.isEmpty())
            return false;
        values[keyPath] = text;
        return true;
    }
    QString refuse;
    QMap<QString, QString> values;
};

class SystemConfig : public GuiFixture {};

}  // namespace

TEST_F(SystemConfig, FileTypesAreRegisteredOnWindowsOnly) {
    FakeRegistry registry;
    int pauses = 0;
    gui::SystemConfig::ConfigureIcons(registry, "Linux", [&] { ++pauses; });
    EXPECT_TRUE(registry.values.isEmpty());

    registry.refuse = ".cve";  // the first registration fails; the others still run
    gui::SystemConfig::ConfigureIcons(registry, "Windows", [&] { ++pauses; });
    // Both calls share the counter, so 2 also shows that the Linux call never paused.
    EXPECT_EQ(pauses, 2);
    const QString icons = QDir(dir_.filePath("CORVANE/CONFIGURATION")).absolutePath() + "/";
    EXPECT_EQ(registry.values.value("Software\\Classes\\.cvp"), "cvpfile");
    EXPECT_EQ(registry.values.value("Software\\Classes\\cvpfile"), "Corvane Project");
    EXPECT_EQ(registry.values.value("Software\\Classes\\cvpfile\\DefaultIcon"),
              icons + "ICO_PROJECT.ico");
    EXPECT_EQ(registry.values.value("Software\\Classes\\cvgfile\\DefaultIcon"),
              icons + "ICO_GENERATOR.ico");
    // Only the key ending in .cve was refused, yet cvefile is absent too: a type whose extension
    // fails is not written any further.
    EXPECT_FALSE(registry.values.contains("Software\\Classes\\cvefile"));
}
