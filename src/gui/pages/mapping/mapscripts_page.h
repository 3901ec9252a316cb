#pragma once

#include "gui/kit/frames.h"

namespace gui {

// Page "DEFAULT DATA": a component's default-value table, its compiled
// table script, and the ALL script.
class FrameMapscripts : public Frames {
  public:
    FrameMapscripts();
    QString COMPONENT_SELECTED;
    QString SCRIPT_TYPE_SELECTED;

    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
    // "NA": resets the input.
    void MethodHeaderTextInput() override;
    // SAVE of the ALL script.
    void MethodCommandButton() override;
    void MethodTableDoubleClick(int row) override;
    // The ALL script typed and not saved: "TABLE SCRIPT - ALL".
    QString unsavedEditName() const override;
    void saveUnsavedEdit() override;

  private:
    bool tableView() const;
    bool scriptView() const;
};

}  // namespace gui
