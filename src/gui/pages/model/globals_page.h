#pragma once

#include "gui/kit/frames.h"

namespace gui {

// Page "MACHINE SETTINGS": one value per machine and setting.
class FrameGlobals : public Frames {
  public:
    FrameGlobals();
    QString CURRENT_DATA;
    static constexpr int TEXT_AREA_SIZE = 30;

    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;
    void MethodListOfButtons03(const QString& item) override;
    // UPDATE ALL: the entry's text for every machine of the chosen setting.
    void MethodHeaderTextInput() override;
    void MethodTableDoubleClick(int row) override;
    // Stores the whole table.
    void MethodCommandButton() override;
};

}  // namespace gui
