#pragma once

#include "toolkit/Form.h"
#include "toolkit/ListBox.h"

class QAction;
class QLineEdit;
class QMenu;
class QPrinter;

namespace qunut {
class Hotspot;
class Picture;
class ReadingView;
class RichTextView;
} // namespace qunut

// The reader: the chapter list, the chapter in a rich text view, the search box for find next,
// copy and print, over the window's picture; the view's menu also hides the vowel marks and
// saves the chapter as a PDF.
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
    qunut::ListBox* ListBox1;
    qunut::RichTextView* RichEdit1;
    QLineEdit* Edit1;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;
    QAction* N3;
    QAction* N4;

    void FormCreate();
    void FormShow();
    void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void ListBox1Click();
    void Button2Click();
    void N1Click();
    // Hides the vowel marks, or shows them again (Ctrl+H).
    void N2Click();
    // Saves the shown chapter as a PDF in the documents folder (Ctrl+Shift+S).
    void N3Click();
    // Reads the shown chapter (chapter 1 when none is) full screen, from the selection or the
    // caret, or from the line at the top of the view when the caret is scrolled away (F11);
    // leaving comes back to the place then at the top.
    void N4Click();
    // The full-screen view, made at its first use.
    qunut::ReadingView* readingView();
    void Label5Click();
    void Label1Click();
    void Label2Click();
    void Label1MouseMove();
    void Label1MouseLeave();
    void Label4MouseMove();
    void Label4MouseLeave();

    // The printer Label5Click prints on: the default printer unless one is given here (the
    // printer must outlive its use; nullptr goes back to the default).
    void setPrinter(QPrinter* printer) { printer_ = printer; }

    // The chapter the view holds, 0 when it holds none of the book's: the list's line need not
    // be it. Whoever loads a chapter into RichEdit1 tells it here.
    int shownChapter() const;
    void noteShownChapter(int chapter);
    // Marks every place of text in the view for the showing that comes next (a hit opened by
    // the search window); every other showing starts with no marks, as its box starts empty.
    void markHitsForShowing(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateMenu();
    void readChapter(int chapter);
    void readingLeft(int chapter, int position);

    QPrinter* printer_ = nullptr;
    qunut::ReadingView* reading_ = nullptr;
    int shownChapter_ = 0;
    quint64 shownRevision_ = 0;
    bool emptyingBox_ = false;
    bool hitMarksPending_ = false;
};

extern Tbookf* bookf;
