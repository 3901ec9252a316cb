#include "gui/kit/background_run.h"

#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/model/style_slots.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "gui/kit/style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

namespace gui {

namespace {

using V = core::FrameVisualization;

// The thread that runs scripts for the window; it started the interpreter
// and lives as long as the process.
class ScriptThread {
  public:
    static ScriptThread& instance() {
        static auto* thread = new ScriptThread;
        return *thread;
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

  private:
    ScriptThread() {
        std::promise<void> started;
        std::future<void> ready = started.get_future();
        std::thread([this, &started] {
            try {
                core::PythonHost::ensureStarted();
                // The wake-up signal of Cancel; Ctrl+C in a terminal keeps
                // its usual meaning for the window.
                core::PythonHost::enableCancel(SIGUSR2);
            } catch (const std::exception& e) {
                std::cerr << "CANCEL NOT AVAILABLE: " << e.what() << std::endl;
            }
            started.set_value();
            serve();
        }).detach();
        ready.wait();
    }

    [[noreturn]] void serve() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
};

QPointer<QWidget> stripHost;
bool running = false;
QPointer<QPushButton> cancelButton;
QPointer<QLabel> stripText;

// Drops what the user does to the window while a command runs, so nothing
// is replayed afterwards; CANCEL and Esc still work, and the window cannot
// be closed under the running command.
class InputBlocker : public QObject {
  public:
    bool eventFilter(QObject* target, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget)
            return false;  // the window system's window passes it on to a widget
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                    cancelRun();
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                return !(cancelButton && widget == cancelButton.data());
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            case QEvent::Close:
                if (widget->isWindow()) {
                    event->ignore();
                    return true;
                }
                return false;
            default:
                return false;
        }
    }
};

QString elapsedText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The strip over the footer: what runs, a progress bar, the time, CANCEL.
class RunStrip {
  public:
    RunStrip(QWidget* host, const QString& title) : title_(title) {
        frame_ = new QFrame(host);
        frame_->setObjectName(QStringLiteral("run_strip"));
        applyBackground(frame_, V::BgColorTypeB);
        auto* row = new QHBoxLayout(frame_);
        row->setContentsMargins(8, 4, 8, 4);
        text_ = new QLabel(frame_);
        text_->setObjectName(QStringLiteral("run_text"));
        applyReadableStyle(text_, V::BgColorTypeB, V::FontTypeCC);
        bar_ = new QProgressBar(frame_);
        bar_->setObjectName(QStringLiteral("run_progress"));
        bar_->setTextVisible(false);
        bar_->setRange(0, 0);
        bar_->setFixedWidth(240);
        auto* cancel = new QPushButton(QStringLiteral("CANCEL"), frame_);
        cancel->setObjectName(QStringLiteral("run_cancel"));
        cancel->setToolTip(QStringLiteral("Cancel the run (Esc)"));
        QObject::connect(cancel, &QPushButton::clicked, [] { cancelRun(); });
        row->addWidget(text_, 1);
        row->addWidget(bar_);
        row->addWidget(cancel);
        cancelButton = cancel;
        stripText = text_;
        frame_->setGeometry(host->rect());
        frame_->show();
        frame_->raise();
        update(0);
    }
    ~RunStrip() { delete frame_; }

    void update(qint64 elapsedMs) {
        if (!frame_)
            return;
        if (frame_->parentWidget())
            frame_->setGeometry(frame_->parentWidget()->rect());
        const int machinesTotal = core::RunProgress::machinesTotal;
        const int machinesDone = std::min(core::RunProgress::machinesDone.load(), machinesTotal);
        const int sectionsTotal = core::RunProgress::sectionsTotal;
        const int sectionsDone = std::min(core::RunProgress::sectionsDone.load(), sectionsTotal);
        QStringList parts{title_};
        // The section that started last is still running.
        const double sections =
            sectionsTotal > 0 ? double(std::max(sectionsDone - 1, 0)) / sectionsTotal : 0.0;
        double done = -1;
        if (machinesTotal > 0) {
            parts << QStringLiteral("MACHINE %1 OF %2")
                         .arg(std::min(machinesDone + 1, machinesTotal))
                         .arg(machinesTotal);
            done = (machinesDone + (machinesDone < machinesTotal ? sections : 0.0)) / machinesTotal;
        } else if (sectionsTotal > 0) {
            done = sections;
        }
        if (sectionsTotal > 0)
            parts << QStringLiteral("SECTION %1 OF %2").arg(sectionsDone).arg(sectionsTotal);
        parts << elapsedText(elapsedMs);
        if (core::PythonHost::cancelRequested())
            parts << QStringLiteral("CANCELLING");
        text_->setText(parts.join(QStringLiteral(" - ")));
        if (done < 0) {
            bar_->setRange(0, 0);  // nothing known: a busy bar
        } else {
            bar_->setRange(0, 1000);
            bar_->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000));
        }
    }

  private:
    QString title_;
    QPointer<QFrame> frame_;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace

void startScriptThread() {
    ScriptThread::instance();
}

void setRunStripHost(QWidget* host) {
    stripHost = host;
}

bool runInProgress() {
    return running;
}

void cancelRun() {
    if (!running)
        return;
    core::PythonHost::requestCancel();
    if (stripText)
        stripText->setText(stripText->text() + QStringLiteral(" - CANCELLING"));
}

bool runInBackground(const QString& title, const std::function<void()>& work) {
    if (running) {
        // Already on the way through a background command.
        work();
        return true;
    }
    ScriptThread& thread = ScriptThread::instance();
    core::Database::Snapshot before = core::Database::takeSnapshot();
    core::PythonHost::clearCancel();
    core::RunProgress::reset();
    running = true;

    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    std::unique_ptr<RunStrip> strip;
    if (stripHost)
        strip = std::make_unique<RunStrip>(stripHost, title);
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (strip)
            strip->update(clock.elapsed());
    });
    tick.start();

    QEventLoop loop;
    std::exception_ptr failure;
    thread.post([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();

    tick.stop();
    strip.reset();
    qApp->removeEventFilter(&blocker);
    running = false;
    const bool cancelled = core::PythonHost::cancelRequested();
    core::PythonHost::clearCancel();
    core::RunProgress::reset();
    if (cancelled) {
        core::Database::restoreSnapshot(std::move(before));
        core::PythonHost::logCancelled();
        core::FrameLogs::DisplayLog(QStringLiteral("RUN CANCELLED"));
    }
    core::Notifier::instance().flushDeferred();
    if (failure && !cancelled)
        std::rethrow_exception(failure);
    return !cancelled;
}

}  // namespace gui
