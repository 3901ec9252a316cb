#pragma once

#include "gui/kit/frames.h"

namespace gui {

// Page "MAPPING": runs the automapping for one machine or all and shows the log.
class FrameAutomapping : public Frames {
  public:
    FrameAutomapping();
    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;
    void MethodListOfButtons01(const QString& item) override;

    // The page's choices: the machines and steps its next run maps.
    static QStringList LIST_OF_SYSTEMS;
    static QStringList LIST_OF_AUTOMAPPINGS;
    static QString SYSTEM_SELECTED;
    static QString AUTOMAPPING_SELECTED;
};

}  // namespace gui
