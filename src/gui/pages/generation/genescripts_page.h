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
    // UPDATE ALL METHODS, which rewrites the stored scripts: a typed script
    // is saved or dropped first.
    void MethodCommandToggle() override;
    // The script typed and not saved: "GENESCRIPT {generator} - {component}".
    QString unsavedEditName() const override;
    void saveUnsavedEdit() override;
};

}  // namespace gui
