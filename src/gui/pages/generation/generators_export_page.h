#pragma once

#include "gui/kit/frames.h"

namespace gui {

// Page "GENERATORS EXPORT": writes a generator file.
class FrameExportGeneratorLibraries : public Frames {
  public:
    FrameExportGeneratorLibraries();
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
};

}  // namespace gui
