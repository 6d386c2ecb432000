#pragma once

class QWidget;

namespace qunut {

// Whether focus rings and focus frames are drawn: off until the keyboard is first used to move
// among or work the controls (Tab, or a key a control worked by keys takes), then on for the
// rest of the run, so a mouse user sees the windows as they always were.
bool keyboardCues();
void setKeyboardCues(bool on);

// Marks a control the keyboard works by keys of its own (a hotspot's Space, a list's letters):
// any key press it is sent turns the cues on.
void setWorkedByKeys(QWidget* control);

// Whether a key press sent to target turns the cues on.
bool turnsCuesOn(const QWidget* target, int key);

} // namespace qunut
