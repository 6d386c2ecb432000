#pragma once

#include "toolkit/Form.h"

namespace qunut {
class Hotspot;
class Picture;
class Timer;
} // namespace qunut

// The main menu: five commands, minimise and exit, all hotspots over its picture.
class Tmainf : public qunut::Form {
    Q_OBJECT

public:
    Tmainf();

    qunut::Picture* Image1;
    qunut::Hotspot* Label4;
    qunut::Hotspot* Label5;
    qunut::Hotspot* Label6;
    qunut::Hotspot* Label7;
    qunut::Hotspot* Label8;
    qunut::Hotspot* Label9;
    qunut::Hotspot* Label10;
    qunut::Hotspot* Label11;
    // Hides the splash 100 ms after the splash's own timer opened the menu.
    qunut::Timer* Timer1;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button6Click();
    void Button5Click();
    void Label9Click();
    void Label10Click();
    void Label4MouseMove();
    void Label4MouseLeave();
    void Timer1Timer();
    void FormClose(qunut::CloseAction& Action);
};

extern Tmainf* mainf;
