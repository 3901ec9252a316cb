#pragma once

#include <QObject>
#include <QString>

namespace core {

// How the core asks the window to follow a change: the shell connects to
// these signals; the batch program listens to the status messages only.
class Notifier : public QObject {
    Q_OBJECT

  public:
    static Notifier& instance();

    void rebuildTree() { Q_EMIT treeRebuildRequested(); }
    void rebuildMenu() { Q_EMIT menuRebuildRequested(); }
    void showIdleView() { Q_EMIT idleViewRequested(); }
    // The shown page may name what is gone or be above the level now.
    void followStore() { Q_EMIT followStoreRequested(); }

  Q_SIGNALS:
    // The status line's new text.
    void statusMessage(const QString& text);
    void treeRebuildRequested();
    void menuRebuildRequested();
    void idleViewRequested();
    void followStoreRequested();

  private:
    Notifier() = default;
};

}  // namespace core
