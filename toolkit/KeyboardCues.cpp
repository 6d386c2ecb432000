/*
 * Keeps one program-wide flag for the keyboard cues and, when it changes, schedules a repaint of
 * each top-level window's focus widget.
 */
#include "toolkit/KeyboardCues.h"

#include <QApplication>
#include <QWidget>

namespace qunut {
namespace {

bool cuesShown = false;

constexpr char WorkedByKeys[] = "qunutWorkedByKeys";

} // namespace

bool keyboardCues()
{
    return cuesShown;
}

void setKeyboardCues(bool on)
{
    if (cuesShown == on)
        return;
    cuesShown = on;
    // Only a focused control draws a cue.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (QWidget* focused = window->focusWidget())
            focused->update();
    }
}

void setWorkedByKeys(QWidget* control)
{
    control->setProperty(WorkedByKeys, true);
}

// Reads the mark setWorkedByKeys leaves on target, which must not be null; an unmarked control's
// property is invalid and reads as false.
bool turnsCuesOn(const QWidget* target, int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || target->property(WorkedByKeys).toBool();
}

} // namespace qunut
