#pragma once

#include "core/store/value.h"
#include "gui/kit/frames.h"

namespace gui {

// Page "CONFIG EDITS": which data members of a component may be edited.
class FrameEditsConfig : public Frames {
  public:
    FrameEditsConfig();

    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodTableDoubleClick(int row) override;
    void MethodCommandButton() override;
};

// Page "DATA EDITS": a value per atto and editable member, stored at once.
class FrameEdits : public Frames {
  public:
    FrameEdits();
    QString SYSTEM, SUBSYSTEM, CURRENT_DATA;
    core::Dict OPTIONS_DICT;
    static bool FILTER_ON;
    static constexpr int TEXT_AREA_SIZE = 30;

    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
    void MethodListOfButtons03(const QString& item) override;
    // UPDATE ALL.
    void MethodHeaderTextInput() override;
    // FILTER / UNFILTER.
    void MethodCommandToggle() override;
    void MethodTableDoubleClick(int row) override;

  private:
    // Reports the rows stored, then redraws.
    void update();
    QList<int> shownRows() const;
};

}  // namespace gui
