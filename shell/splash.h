#pragma once

#include "toolkit/Form.h"

namespace qunut {
class Picture;
class Timer;
} // namespace qunut

// The splash picture: the application's main window. It opens the main menu after three
// seconds or at a click, and closes the run 1.5 seconds after the menu was left.
class Tsplashf : public qunut::Form {
    Q_OBJECT

public:
    Tsplashf();

    qunut::Picture* Image1;
    qunut::Timer* Timer1;
    qunut::Timer* Timer2;

    // True from the moment the main menu is left: a click on the picture then ends the run.
    bool ExitArmed = false;

    void FormShow();
    void Timer1Timer();
    void Image1Click();
    void Timer2Timer();
};

extern Tsplashf* splashf;
