#pragma once

#include <QObject>
#include <QString>

namespace qunut {

// The Arabic (101) key map, standing in for the system's Arabic keyboard layout, which an
// application cannot switch here. While it is active, a Latin character typed into one of the
// program's edit boxes (QLineEdit) gives the character that key gives on the Arabic (101)
// layout, unshifted or shifted; keys that already give non-Latin text, keypad keys, and keys
// pressed with Ctrl, Alt or Meta, pass unchanged. Caps Lock does not change the Arabic letters.
//
// Ctrl+Space switches the map off and on again (not bound by Qt's edit boxes, and the key
// Windows users know for switching input).
class ArabicKeyboard : public QObject {
    Q_OBJECT

public:
    static ArabicKeyboard* instance();

    // Switches the map on, as loading and activating the layout does.
    void activate();
    void deactivate();
    bool active() const { return active_; }

    // The text the key gives on the Arabic (101) layout for the Latin character a US keyboard
    // gives (shift tells the two layers of a letter apart); the character itself where the key
    // has no mapping.
    static QString map(QChar latin, bool shift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ArabicKeyboard(QObject* parent);
    bool active_ = false;
};

} // namespace qunut
