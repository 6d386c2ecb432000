#include "toolkit/ArabicKeyboard.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>

namespace qunut {
namespace {

// The US keyboard's character and what the same key gives on the Arabic (101) layout.
struct KeyPair {
    char16_t latin;
    const char16_t* arabic;
};

constexpr KeyPair Unshifted[] = {
    {u'`', u"\u0630"}, {u'q', u"\u0636"}, {u'w', u"\u0635"}, {u'e', u"\u062B"},       {u'r', u"\u0642"},
    {u't', u"\u0641"}, {u'y', u"\u063A"}, {u'u', u"\u0639"}, {u'i', u"\u0647"},       {u'o', u"\u062E"},
    {u'p', u"\u062D"}, {u'[', u"\u062C"}, {u']', u"\u062F"}, {u'a', u"\u0634"},       {u's', u"\u0633"},
    {u'd', u"\u064A"}, {u'f', u"\u0628"}, {u'g', u"\u0644"}, {u'h', u"\u0627"},       {u'j', u"\u062A"},
    {u'k', u"\u0646"}, {u'l', u"\u0645"}, {u';', u"\u0643"}, {u'\'', u"\u0637"},      {u'z', u"\u0626"},
    {u'x', u"\u0621"}, {u'c', u"\u0624"}, {u'v', u"\u0631"}, {u'b', u"\u0644\u0627"}, {u'n', u"\u0649"},
    {u'm', u"\u0629"}, {u',', u"\u0648"}, {u'.', u"\u0632"}, {u'/', u"\u0638"},
};

// Shifted keys, keyed by the letter's lower case or the US shifted symbol.
constexpr KeyPair ShiftedLetters[] = {
    {u'q', u"\u064E"},
    {u'w', u"\u064B"},
    {u'e', u"\u064F"},
    {u'r', u"\u064C"},
    {u't', u"\u0644\u0625"},
    {u'y', u"\u0625"},
    {u'u', u"\u2018"},
    {u'i', u"\u00F7"},
    {u'o', u"\u00D7"},
    {u'p', u"\u061B"},
    {u'a', u"\u0650"},
    {u's', u"\u064D"},
    {u'd', u"]"},
    {u'f', u"["},
    {u'g', u"\u0644\u0623"},
    {u'h', u"\u0623"},
    {u'j', u"\u0640"},
    {u'k', u"\u060C"},
    {u'l', u"/"},
    {u'z', u"~"},
    {u'x', u"\u0652"},
    {u'c', u"}"},
    {u'v', u"{"},
    {u'b', u"\u0644\u0622"},
    {u'n', u"\u0622"},
    {u'm', u"\u2019"},
};

constexpr KeyPair ShiftedSymbols[] = {
    {u'~', u"\u0651"}, {u'(', u")"}, {u')', u"("}, {u'{', u"<"},
    {u'}', u">"},      {u'<', u","}, {u'>', u"."}, {u'?', u"\u061F"},
};

QString lookup(const KeyPair* begin, const KeyPair* end, char16_t c)
{
    for (const KeyPair* p = begin; p != end; ++p) {
        if (p->latin == c)
            return QString::fromUtf16(p->arabic);
    }
    return {};
}

// Rewrites the text of a key event in place, so that the edit box, and every filter and
// OnKeyDown on the way, see one and the same press.
struct KeyText : QKeyEvent {
    static void set(QKeyEvent* event, const QString& text) { event->*(&KeyText::m_text) = text; }
};

} // namespace

ArabicKeyboard::ArabicKeyboard(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

ArabicKeyboard* ArabicKeyboard::instance()
{
    static ArabicKeyboard* keyboard = nullptr;
    if (!keyboard)
        keyboard = new ArabicKeyboard(qApp);
    return keyboard;
}

void ArabicKeyboard::activate()
{
    active_ = true;
}

void ArabicKeyboard::deactivate()
{
    active_ = false;
}

QString ArabicKeyboard::map(QChar latin, bool shift)
{
    const char16_t c = latin.unicode();
    if (c >= u'a' && c <= u'z') {
        return shift ? lookup(std::begin(ShiftedLetters), std::end(ShiftedLetters), c)
                     : lookup(std::begin(Unshifted), std::end(Unshifted), c);
    }
    if (c >= u'A' && c <= u'Z') {
        const char16_t lower = static_cast<char16_t>(c - u'A' + u'a');
        // Caps Lock gives upper case without Shift, and lower case with it: the Arabic layer
        // follows Shift alone.
        return shift ? lookup(std::begin(ShiftedLetters), std::end(ShiftedLetters), lower)
                     : lookup(std::begin(Unshifted), std::end(Unshifted), lower);
    }
    QString mapped = lookup(std::begin(Unshifted), std::end(Unshifted), c);
    if (mapped.isEmpty())
        mapped = lookup(std::begin(ShiftedSymbols), std::end(ShiftedSymbols), c);
    return mapped.isEmpty() ? QString(latin) : mapped;
}

bool ArabicKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A window that takes no input switches no layout either.
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->window()->isEnabled())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (key->key() == Qt::Key_Space && (mods & Qt::ControlModifier)
        && !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
        active_ = !active_;
        return true;
    }
    if (!active_ || !qobject_cast<QLineEdit*>(watched))
        return false;
    // The keypad's keys are keys of their own, which the layout leaves as they are.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier))
        return false;
    const QString text = key->text();
    if (text.size() != 1 || text.at(0).unicode() < 0x20 || text.at(0).unicode() > 0x7E)
        return false;
    const QString mapped = map(text.at(0), mods.testFlag(Qt::ShiftModifier));
    if (mapped != text)
        KeyText::set(key, mapped);
    return false;
}

} // namespace qunut
