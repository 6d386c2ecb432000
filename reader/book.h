#pragma once

#include "toolkit/Form.h"
#include "toolkit/ListBox.h"

#include <QItemSelectionModel>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QPrinter;

namespace qunut {
class Hotspot;
class Picture;
class RichTextView;

// The reader's chapter list. OnClick runs whenever the user picks a line: a completed mouse
// click on a line, or a key that moves the selection (arrows, Home, End, page keys, typed
// letters). Setting the line from the program never runs it.
class ChapterList : public ListBox {
    Q_OBJECT

public:
    ChapterList(QWidget* parent, int itemHeight) : ListBox(parent, itemHeight) {}

    // Typed letters add to one incremental search until this long passes without a key.
    static constexpr int KeyboardSearchInterval = 500;

    std::function<void()> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyboardSearch(const QString& search) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void click();

    bool pressed_ = false;
    QString typed_;
    bool typedAny_ = false;
    quint64 lastKeyTime_ = 0;
    quint64 keyTime_ = 0;
    bool keyShift_ = false;
};

} // namespace qunut

// The reader: the chapter list, the chapter in a rich text view, the search box for find next,
// copy and print, over the window's picture.
class Tbookf : public qunut::Form {
    Q_OBJECT

public:
    Tbookf();

    qunut::Picture* Image1;
    qunut::Hotspot* Label4;
    qunut::Hotspot* Label1;
    qunut::Hotspot* Label2;
    qunut::Hotspot* Label3;
    qunut::Hotspot* Label5;
    qunut::ChapterList* ListBox1;
    qunut::RichTextView* RichEdit1;
    QLineEdit* Edit1;
    QMenu* PopupMenu1;
    QAction* N1;

    void FormCreate();
    void FormShow();
    void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void ListBox1Click();
    void Button2Click();
    void N1Click();
    void Label5Click();
    void Label1Click();
    void Label2Click();
    void Label1MouseMove();
    void Label1MouseLeave();
    void Label4MouseMove();
    void Label4MouseLeave();

    // The printer Label5Click prints on: the default printer unless one is given here (the
    // printer must outlive its use; nullptr goes back to the default).
    void SetPrinter(QPrinter* printer) { printer_ = printer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPrinter* printer_ = nullptr;
};

extern Tbookf* bookf;
