#pragma once

#include "gui/kit/frames.h"

namespace gui {

// Page "GENESCRIPTS": one generator's script for one component (or its
// INITIALIZE and FINALIZE scripts), and the method update.
class FrameGeneratorScripts : public Frames {
  public:
    FrameGeneratorScripts();
    QString SCRIPT_GENERATOR_SELECTED;
    QString SUBSYSTEM_SELECTED = QStringLiteral("NONE");

    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    // A clipboard entry.
    void MethodListOfButtons01(const QString& item) override;
    // SAVE.
    void MethodCommandButton() override;
    // UPDATE ALL METHODS.
    void MethodCommandToggle() override;
};

}  // namespace gui
