#pragma once

#include "core/store/value.h"
#include "gui/kit/frames.h"

namespace gui {

// Page "GENERATE MACHINE FILES": machine generators for one machine or all.
class FrameGenerator : public Frames {
  public:
    FrameGenerator();
    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
    // CLEAR: empties the view and the status line; the log text stays.
    void MethodCommandButton() override;

    // The page's choices: the generators and machines its next run takes.
    static QStringList LIST_OF_SYSTEMS;
    static QStringList LIST_OF_GENERATORS;
    static QString GENERATOR_SELECTED;
    // The batch program the workers of GENERATE ALL run, handed in by the
    // window's program (found beside it).
    static void setWorkerProgram(const QString& program);
    static QString SYSTEM_SELECTED;
};

// Page "GENERATE PROJECT FILES": one project generator.
class FrameGeneratorProject : public Frames {
  public:
    FrameGeneratorProject();
    QString GENERATOR_SELECTED;
    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateFrame() override;
    // GENERATE.
    void MethodCommandToggle() override;
};

// Page "CONFIG GENERATORS": whether each generator is a machine or a
// project generator.
class FrameGeneratorProjectConfig : public Frames {
  public:
    FrameGeneratorProjectConfig();
    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodTableDoubleClick(int row) override;
    void MethodCommandButton() override;
};

}  // namespace gui
