#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace gui {

// Long commands (mapping, generation, manifest import and export, UPDATE ALL
// METHODS) run on the script thread while the window keeps painting. The
// caller waits as for a plain call: runInBackground returns when the work
// has ended and rethrows what it threw. Meanwhile input to the window is
// dropped, not queued and replayed later, except the CANCEL button of the
// run strip and Esc; the strip shows what is known of the progress and the
// time spent. A cancelled command logs "RUN CANCELLED" and leaves the store
// as it was before the command; false then.
bool runInBackground(const QString& title, const std::function<void()>& work);

// Starts the script thread and the interpreter on it. Scripts can be woken
// from a blocking call (time.sleep) only on the thread that started the
// interpreter, so the window calls this before anything runs a script.
void startScriptThread();

// Where the run strip shows (the window's footer); without one no strip.
void setRunStripHost(QWidget* host);

// Cancels the command that runs in the background, as CANCEL does.
void cancelRun();
bool runInProgress();

}  // namespace gui
