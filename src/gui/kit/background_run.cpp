#include "gui/kit/background_run.h"

#include "core/files/project_lock.h"
#include "core/files/recovery.h"
#include "core/log/frame_logs.h"
#include "core/log/notifier.h"
#include "core/model/style_slots.h"
#include "core/run_world.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "gui/kit/command_guard.h"
#include "gui/kit/style.h"

#include <QApplication>
#include <QDialog>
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
#include <QVBoxLayout>
#include <QWindow>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <unistd.h>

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

// Whether the widget belongs to the run's own controls (the strip, the
// prompt for a script that does not answer): they take input during a run.
bool isRunControl(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property("runControl").toBool())
            return true;
    }
    return false;
}

// Drops what the user does to the window while a command runs, so nothing
// is replayed afterwards; CANCEL and Esc still work, and the window cannot
// be closed under the running command. Shortcuts go to their actions, not
// to a widget, and are dropped whatever they are sent to.
class InputBlocker : public QObject {
  public:
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
                return true;
            default:
                break;
        }
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget) {
            // The window system's window passes keys on to a widget, or to
            // the shortcut map first: Esc cancels, other keys go nowhere.
            if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(target)) {
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    cancelRun();
                    return true;
                }
            }
            return false;
        }
        const bool control = isRunControl(widget);
        switch (event->type()) {
            case QEvent::KeyPress:
                if (control)
                    return false;
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                    cancelRun();
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyRelease:
                return !control;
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
                if (widget->isWindow() && !control) {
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
        frame_->setProperty("runControl", true);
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

// One run: the work, the state it works on (the window's copy going in,
// the run's state coming out), and how it ended. Shared by the window's
// thread and the script thread, so neither depends on the other's frame.
struct Job {
    std::function<void()> work;
    core::RunWorld world;
    std::exception_ptr failure;
    QPointer<QEventLoop> loop;  // the window's thread only
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    bool finished() {
        std::lock_guard lock(mutex);
        return done;
    }
    bool waitFor(double seconds) {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return done; });
    }
};

std::function<void()>& programEnd() {
    static std::function<void()> end = [] { _exit(1); };
    return end;
}

// The store as it was before the command, written where the next start
// finds it; then the program ends, as the script holds the interpreter.
void endWithRecoveryCopy() {
    try {
        const QString path = core::Recovery::write();
        std::cerr << "RECOVERY COPY WRITTEN: " << path.toStdString() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    }
    std::cerr << "THE SCRIPT DID NOT ANSWER - CORVANE ENDED" << std::endl;
    // The project's lock goes with the window, also when no copy was written.
    core::ProjectLock::release();
    programEnd()();
}

// Asks what to do about a script that does not stop after Cancel: end the
// program (the store as it was before the command is kept for the next
// start) or wait on.
class NoAnswerPrompt : public QDialog {
  public:
    explicit NoAnswerPrompt(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("no_answer_prompt"));
        setProperty("runControl", true);
        setWindowTitle(QStringLiteral("THE SCRIPT DOES NOT ANSWER"));
        applyBackground(this, V::BgColorTypeC);
        auto* column = new QVBoxLayout(this);
        auto* text =
            new QLabel(QStringLiteral("THE SCRIPT DOES NOT ANSWER TO CANCEL.\n"
                                      "END PROGRAM keeps the project as it was before the command\n"
                                      "and offers it again at the next start."),
                       this);
        applyReadableStyle(text, V::BgColorTypeC, V::FontTypeC);
        column->addWidget(text);
        auto* end = new QPushButton(QStringLiteral("END PROGRAM"), this);
        end->setObjectName(QStringLiteral("no_answer_end"));
        auto* wait = new QPushButton(QStringLiteral("WAIT"), this);
        wait->setObjectName(QStringLiteral("no_answer_wait"));
        for (QPushButton* b : {end, wait}) {
            applyReadableStyle(b, V::BgColorTypeA, V::FontTypeA);
            column->addWidget(b);
        }
        connect(end, &QPushButton::clicked, this, [] { endWithRecoveryCopy(); });
        connect(wait, &QPushButton::clicked, this, &QDialog::close);
    }
};

QPointer<NoAnswerPrompt> noAnswerPrompt;

}  // namespace

void setProgramEnd(std::function<void()> end) {
    programEnd() = end ? std::move(end) : [] { _exit(1); };
}

double cancelGraceSeconds() {
    bool ok = false;
    const double grace = qEnvironmentVariable("CORVANE_CANCEL_GRACE").toDouble(&ok);
    return ok && grace > 0 ? grace : 3.0;
}

void startScriptThread() {
    ScriptThread::instance();
    // The notifier lives on the window's thread from the start.
    core::Notifier::instance();
    core::PythonHost::refuseScriptsOnThisThread();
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
    if (stripText && !stripText->text().endsWith(QStringLiteral(" - CANCELLING")))
        stripText->setText(stripText->text() + QStringLiteral(" - CANCELLING"));
}

bool runInBackground(const QString& title, std::function<void()> work, RunEffect effect) {
    if (running) {
        // One run at a time, and never one inside another.
        throw core::CommandError(QStringLiteral("A RUN IS IN PROGRESS - WAIT FOR IT OR CANCEL IT"));
    }
    ScriptThread& thread = ScriptThread::instance();
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->world = core::RunWorld::capture();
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
    QElapsedTimer sinceCancel;
    const double grace = cancelGraceSeconds();
    QEventLoop loop;
    job->loop = &loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (strip)
            strip->update(clock.elapsed());
        if (job->finished()) {
            loop.quit();
            return;
        }
        if (!core::PythonHost::cancelRequested())
            return;
        if (!sinceCancel.isValid())
            sinceCancel.start();
        if (sinceCancel.elapsed() >= grace * 1000 && !noAnswerPrompt) {
            noAnswerPrompt = new NoAnswerPrompt(stripHost ? stripHost->window() : nullptr);
            noAnswerPrompt->setAttribute(Qt::WA_DeleteOnClose);
            noAnswerPrompt->show();
            // Asked again after another grace period if the user waits.
            sinceCancel.restart();
        }
    });
    tick.start();

    thread.post([job] {
        std::move(job->world).install();
        try {
            job->work();
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->world = core::RunWorld::take();
        {
            std::lock_guard lock(job->mutex);
            job->done = true;
        }
        job->ended.notify_all();
        QMetaObject::invokeMethod(
            qApp,
            [job] {
                if (job->loop)
                    job->loop->quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();

    if (!job->finished()) {
        // The program is quitting: the run ends first, or, when its script
        // does not stop, the store as it was is kept for the next start.
        core::PythonHost::requestCancel();
        if (!job->waitFor(grace)) {
            endWithRecoveryCopy();
            job->waitFor(3600);  // only a stand-in for the end comes back here
        }
    }
    tick.stop();
    delete noAnswerPrompt.data();
    strip.reset();
    qApp->removeEventFilter(&blocker);
    running = false;
    const bool cancelled = core::PythonHost::cancelRequested();
    core::PythonHost::clearCancel();
    core::RunProgress::reset();
    if (cancelled) {
        std::move(job->world).installLog();
        core::PythonHost::logCancelled();
        core::FrameLogs::DisplayLog(QStringLiteral("RUN CANCELLED"));
    } else if (job->failure) {
        std::move(job->world).installLog();
    } else if (effect != RunEffect::Discard) {
        std::move(job->world).commit();
        if (effect == RunEffect::Derive)
            commandOnlyDerives();
    }
    core::Notifier::instance().flushDeferred();
    if (job->failure && !cancelled)
        std::rethrow_exception(job->failure);
    return !cancelled;
}

}  // namespace gui
