#pragma once

// Runs the program's own set-up and run loop inside a test, logging what a user would see
// (windows shown and hidden, timer ticks) with the time since the run started, and lets a test
// act when something has happened.

#include "shell/Program.h"
#include "shell/main.h"
#include "shell/splash.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Guard.h"
#include "toolkit/Timer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

namespace harness {

// The part of the run's state that the splash sequence is about.
struct Snapshot {
    bool splash = false;
    bool menu = false;
    bool armed = false;
    bool splash3s = false;
    bool splash15s = false;
    bool menu100 = false;

    QString toString() const
    {
        auto on = [](bool b, const char* name) {
            return (b ? QStringLiteral("+") : QStringLiteral("-")) + QLatin1String(name);
        };
        return QStringList {on(splash, "splash"),        on(menu, "menu"),
                            on(armed, "armed"),          on(splash3s, "splash3s"),
                            on(splash15s, "splash1.5s"), on(menu100, "menu100ms")}
            .join(QLatin1Char(' '));
    }
};

inline Snapshot snapshot()
{
    return {splashf->Visible(),         mainf->Visible(),           splashf->ExitArmed,
            splashf->Timer1->Enabled(), splashf->Timer2->Enabled(), mainf->Timer1->Enabled()};
}

// The states of the sequence: which windows show, the flag and the running timers.
inline Snapshot state(const QString& name)
{
    static const QHash<QString, Snapshot> states {
        {QStringLiteral("S1"), {true, false, false, true, false, false}},
        {QStringLiteral("S2"), {true, true, false, true, false, true}},
        {QStringLiteral("S3"), {false, true, false, false, false, false}},
        {QStringLiteral("S4"), {true, true, false, false, false, false}},
        {QStringLiteral("S5"), {true, false, true, true, true, false}},
        {QStringLiteral("S6"), {true, false, true, false, true, false}},
        {QStringLiteral("S7"), {true, false, true, true, true, true}},
        {QStringLiteral("S8"), {false, false, true, false, true, false}},
    };
    return states.value(name);
}

// A click as the user makes it: on whatever part of the window lies at pos.
inline void clickAt(QWidget* window, QPoint pos)
{
    QWidget* target = window->childAt(pos);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, pos));
}

inline QPoint centre(const QWidget* w)
{
    return w->geometry().center();
}

class Run : public QObject {
public:
    struct Entry {
        QString what;
        qint64 ms;
    };

    // A safety net only: a run that has not ended by then is ended and reported.
    static constexpr int WatchdogMs = 60000;

    // Watches every window from before the program creates it.
    Run()
    {
        previousReporter_ = qunut::setErrorReporter([this](const QString& text) { errors << text; });
        qApp->installEventFilter(this);
    }

    ~Run() override
    {
        qApp->removeEventFilter(this);
        qunut::shell::endProgram();
        qunut::setErrorReporter(previousReporter_);
    }

    // Starts the program as its entry does and runs it until it ends.
    void exec()
    {
        clock_.start();
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [this] {
            log(QStringLiteral("watchdog"));
            qunut::Application::Terminate();
        });
        watchdog.start(WatchdogMs);
        qunut::shell::startProgram();
        wrap(splashf->Timer1, QStringLiteral("splash 3 s tick"));
        wrap(splashf->Timer2, QStringLiteral("splash 1.5 s tick"));
        // A run ended while the splash was first painting builds no other window.
        if (mainf)
            wrap(mainf->Timer1, QStringLiteral("menu 100 ms tick"));
        qunut::shell::runProgram();
        log(QStringLiteral("end"));
    }

    // When what has happened for the nth time: action after delayMs from the event loop, or at
    // once, inside the event itself, with a negative delay.
    void when(const QString& what, int nth, int delayMs, std::function<void()> action)
    {
        triggers_.push_back({what, nth, delayMs, std::move(action)});
    }
    void when(const QString& what, int delayMs, std::function<void()> action)
    {
        when(what, 1, delayMs, std::move(action));
    }

    void log(const QString& what)
    {
        entries.push_back({what, clock_.isValid() ? clock_.elapsed() : 0});
        const int seen = count(what);
        // By index: an action run at once may add triggers.
        for (std::size_t i = 0; i < triggers_.size(); ++i) {
            const Trigger t = triggers_[i];
            if (t.what != what || t.nth != seen)
                continue;
            if (t.delayMs < 0)
                t.action();
            else
                QTimer::singleShot(t.delayMs, this, t.action);
        }
    }

    int count(const QString& what) const
    {
        return int(
            std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.what == what; }));
    }

    // Time of the nth occurrence; -1 when it did not happen.
    qint64 timeOf(const QString& what, int nth = 1) const
    {
        int seen = 0;
        for (const Entry& e : entries) {
            if (e.what == what && ++seen == nth)
                return e.ms;
        }
        return -1;
    }

    // What happened after the nth occurrence of what.
    QStringList after(const QString& what, int nth = 1) const
    {
        QStringList out;
        int seen = 0;
        bool on = false;
        for (const Entry& e : entries) {
            if (on)
                out << e.what;
            else if (e.what == what && ++seen == nth)
                on = true;
        }
        return out;
    }

    QStringList all() const
    {
        QStringList out;
        for (const Entry& e : entries)
            out << QStringLiteral("%1@%2").arg(e.what).arg(e.ms);
        return out;
    }

    std::vector<Entry> entries;
    QStringList errors;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous show and hide events come from minimising and restoring.
        if (!event->spontaneous() && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            if (auto* form = qobject_cast<qunut::Form*>(watched); form && form->isWindow())
                log(form->objectName()
                    + (event->type() == QEvent::Show ? QStringLiteral(" shown") : QStringLiteral(" hidden")));
        }
        return false;
    }

private:
    struct Trigger {
        QString what;
        int nth;
        int delayMs;
        std::function<void()> action;
    };

    void wrap(qunut::Timer* timer, const QString& what)
    {
        std::function<void()> handler = timer->OnTimer;
        timer->OnTimer = [this, handler, what] {
            log(what);
            handler();
        };
    }

    QElapsedTimer clock_;
    std::vector<Trigger> triggers_;
    qunut::ErrorReporter previousReporter_;
};

// Runs the program with XDG_RUNTIME_DIR in a folder of the test's own, so the scratch folder
// the windows extract into is a temporary one.
class ScratchEnvironment {
public:
    ScratchEnvironment()
    {
        QFile::setPermissions(dir_.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    }
    QString scratch() const { return dir_.filePath(QStringLiteral("qunut")); }
    // The page files present in the scratch folder now.
    QStringList pageFiles() const
    {
        return QDir(scratch()).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir dir_;
};

} // namespace harness
