#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QEventLoop;

namespace qunut {

class Form;

// What the forms tell the rest of the toolkit: the application follows its windows through
// these, and so does a hotspot the pointer is over.
class FormEvents : public QObject {
    Q_OBJECT

signals:
    // Show is about to map the form.
    void shown(qunut::Form* form);
    // Hide is about to unmap it.
    void hidden(qunut::Form* form);
    // The window system changed its state to one other than minimised (restored it).
    void restored(qunut::Form* form);
    // The window system minimised it alone.
    void minimizedAlone(qunut::Form* form);
    // It became the active window while it takes no input.
    void activatedClosed(qunut::Form* form);
};

// Form cursors by their designer values.
enum Cursor { crDefault = 0, crHandPoint = -21 };
enum FormStyle { fsNormal, fsStayOnTop };
enum CloseAction { caNone, caHide, caFree, caMinimize };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Virtual-key code of Enter, as OnKeyDown receives it.
inline constexpr int VK_RETURN = 13;

// The designer's virtual-key code for a Qt key (Enter and Return are both VK_RETURN); 0 for
// keys without one.
int virtualKeyCode(int qtKey);

// Where a window goes at its first showing (all in the screen's own coordinates): centred on
// the screen, moved the least it takes to lie inside the available area (the screen less its
// panels). A window larger than the available area has its top right corner there, where
// close and minimise are.
QPoint firstPlace(const QRect& screen, const QRect& available, const QSize& size);

// Base of every window: a frameless, black top-level widget, placed by firstPlace on its first
// showing. Its caption is its own name, which the window system sees as the window's role
// (WM_WINDOW_ROLE on X11, so tests find it); the title a taskbar shows is the application's.
class Form : public QWidget {
    Q_OBJECT

public:
    explicit Form(const QString& name);
    ~Form() override;

    // Stored properties.
    void SetFormStyle(FormStyle style);
    FormStyle GetFormStyle() const { return style_; }
    void SetKeyPreview(bool on) { keyPreview_ = on; }
    bool KeyPreview() const { return keyPreview_; }
    void SetCursor(Cursor cursor);
    Cursor GetCursor() const { return cursor_; }
    void SetWidth(int width);
    void SetHeight(int height);
    int Width() const { return width(); }
    int Height() const { return height(); }
    QString Caption() const { return caption_; }
    bool Visible() const { return isVisible(); }

    // Hidden -> shown runs OnShow first (and centres on the first showing); on a visible form
    // only brings it to the front.
    void Show();
    // Show without modality over below, which takes no input (mouse, keys, close requests)
    // until this form is hidden: a window this one covers cannot be reached, however it was
    // moved. Nothing changes when this form is visible already.
    void ShowOver(Form* below);
    void Hide();
    // Runs a nested event loop until the form closes or the application ends. Throws
    // qunut::Error when the form is already visible.
    int ShowModal();
    // Modal: ends the modal run with cancel (OnClose runs before ShowModal returns).
    // Otherwise: OnClose, then hides, or ends the application on the main window.
    void Close();
    // A close request from the window system (Alt+F4, a taskbar's close): Close, or, on a
    // window a modal run disables, another covers or a message box blocks, the application's
    // close.
    void closeRequested();

    bool Modal() const { return modal_; }
    int GetModalResult() const { return modalResult_; }
    // A non-zero result on a modal form closes it.
    void SetModalResult(int result);

    // Events. OnKeyDown sees key presses in any child first when KeyPreview is on; setting the
    // key to 0 swallows it.
    std::function<void()> OnCreate;
    std::function<void()> OnShow;
    std::function<void(CloseAction& action)> OnClose;
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

    // Esc pressed in the window, wherever the focus is: what the window's close hotspot does.
    std::function<void()> OnEscape;
    // The box Ctrl+F puts the focus in (its text selected), wherever the focus is.
    void setSearchBox(QWidget* box) { searchBox_ = box; }
    QWidget* searchBox() const { return searchBox_; }
    // The control that has the focus whenever the window is shown.
    void SetActiveControl(QWidget* control) { activeControl_ = control; }

    // Every form that exists, in creation order.
    static QList<Form*> allForms();
    // What every form announces.
    static FormEvents* announcer();

    // The main window, whose Close ends the application.
    static Form* mainForm();
    static void setMainForm(Form* form);

    // Tab reaches control after the window's other controls, in the order an Arabic page is read
    // (the hotspots over its picture).
    static void orderByPlace(QWidget* control);

    // The end of the application: a running modal loop stops without OnClose.
    void abortModal();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeOnScreen();
    void uncover();
    void orderControlsForKeyboard();
    int runModalLoop(QEventLoop& loop);

    QString caption_;
    FormStyle style_ = fsNormal;
    Cursor cursor_ = crDefault;
    bool keyPreview_ = false;
    bool placed_ = false;
    // The window system restored the window from minimised: its native window still asks to
    // start iconic, which the next showing has to undo.
    bool iconicHint_ = false;
    bool modal_ = false;
    int modalResult_ = mrNone;
    QEventLoop* loop_ = nullptr;
    QPointer<QWidget> searchBox_;
    QPointer<QWidget> activeControl_;
    QPointer<QWidget> firstControl_;
    QPointer<QWidget> shownOver_;
    // The form ShowOver closed to input, and the control that had its focus.
    QPointer<Form> covered_;
    QPointer<QWidget> coveredFocus_;
    bool tabOrdered_ = false;
};

} // namespace qunut
