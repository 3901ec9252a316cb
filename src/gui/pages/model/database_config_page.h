#pragma once

#include "core/store/value.h"
#include "gui/kit/frames.h"

namespace gui {

// Page "ADD": the five definition lists, edited in a working copy that SAVE
// stores, followed by the clean-ups.
class FrameDatabaseConfig : public Frames {
  public:
    FrameDatabaseConfig();

    // The working matrix: the list's records as read when the page opened.
    core::List MATRIX;

    std::optional<QList<PagePath>> getHeaderPathConfig() override;
    std::optional<QList<PagePath>> getNavigationTreeConfig() override;
    void UpdateSettings(const PagePath& project_path) override;
    void UpdateMatrix() override;
    void UpdateFrame() override;

    void MethodInputText() override;
    void MethodListOfButtons01(const QString& item) override;
    void MethodListOfButtons02(const QString& item) override;
    void MethodListOfButtons02_left() override;
    void MethodListOfButtons02_right() override;
    void MethodCommandButton() override;

    // The names of the working matrix, in order.
    QStringList names() const;

  private:
    void swapSelected(int step);
};

}  // namespace gui
