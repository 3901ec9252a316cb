#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace gui {

// One answer of a question pop-up: the button's caption, the key that
// presses it, and what it does. An answer that does nothing closes the
// pop-up as closing it does. An answer goes on with the command that asked:
// its undo step takes that command's name.
struct Answer {
    QString caption;
    int key = 0;
    std::function<void()> then;
};

// Places a window of w x h pixels in the middle of the screen:
// x = (screen width - w) / 2, y = (screen height - h) / 2.
void centreOnScreen(QWidget* window, int w, int h);

// Asks before work is lost: a pop-up window of the parent titled with the
// question, 500 x 200 pixels, centred, not resizable, in colour C, with the
// question (and `detail`, when given) above one full-width button per answer
// in font A, top to bottom; taller where more answers or a detail need the
// room. It is not modal.
// A button closes the pop-up, then runs its answer under the command guard.
// Closing the pop-up otherwise (its close button, Esc) answers nothing:
// `onClose` runs and the work that asked waits. Each answer's key presses
// its button. One question at a time: while one is open no other is asked
// (the open one comes to the front) and null is returned.
QWidget* askQuestion(QWidget* parent, const QString& title, const QList<Answer>& answers,
                     const std::function<void()>& onClose = {}, const QString& detail = {});

// The question pop-up on screen, or null.
QWidget* openQuestion();

}  // namespace gui
