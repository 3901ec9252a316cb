#pragma once

#include <QObject>
#include <QString>

#include <mutex>
#include <vector>

namespace core {

// How the core asks the window to follow a change: the shell connects to
// these signals; the batch program listens to the status messages only.
// Status messages from another thread reach the window queued; requests to
// rebuild, which read the store, wait for flushDeferred on the window's
// thread, after the command that runs there has ended.
class Notifier : public QObject {
    Q_OBJECT

  public:
    static Notifier& instance();

    void rebuildTree() { request(&Notifier::treeRebuildRequested); }
    void rebuildMenu() { request(&Notifier::menuRebuildRequested); }
    void showIdleView() { request(&Notifier::idleViewRequested); }
    // The shown page may name what is gone or be above the level now.
    void followStore() { request(&Notifier::followStoreRequested); }
    // The style slots changed: the whole window is drawn again in them.
    void restyleWindow() { request(&Notifier::restyleRequested); }
    // Sends the requests made on other threads, each once, in their order.
    void flushDeferred();

  Q_SIGNALS:
    // The status line's new text.
    void statusMessage(const QString& text);
    void treeRebuildRequested();
    void menuRebuildRequested();
    void idleViewRequested();
    void followStoreRequested();
    void restyleRequested();

  private:
    using Request = void (Notifier::*)();
    Notifier() = default;
    void request(Request signal);

    std::mutex mutex_;
    std::vector<Request> deferred_;
};

}  // namespace core
