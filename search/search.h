#pragma once

#include "toolkit/Form.h"

class QLineEdit;

namespace qunut {
class Hotspot;
class ListBox;
class Picture;
class RichTextView;
} // namespace qunut

// The search window: a search box, the hidden view the search runs in, the result list and the
// picture with its three hotspots.
class Tsearchf : public qunut::Form {
    Q_OBJECT

public:
    Tsearchf();

    QLineEdit* Edit1;
    qunut::RichTextView* RichEdit1;
    qunut::ListBox* ListBox1;
    qunut::Picture* Image1;
    qunut::Hotspot* Label4;
    qunut::Hotspot* Label1;
    qunut::Hotspot* Label2;

    // The hit opened last; the reader reads HitLength and HitChapter whenever it is shown.
    int HitStart = 0;
    int HitLength = 0;
    int HitChapter = 0;

    void Button1Click();
    void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void ListBox1DblClick();
    void Label1Click();
    void Label2Click();
    void Label4MouseMove();
    void Label4MouseLeave();

    // Over all ten chapters with the search box's text, into ListBox1 and the table of hits.
    // Each line carries the words around its hit (tooltip and description), the list the
    // number of hits.
    void SearchAllChapters();

private:
    QString searchedText_;
};

extern Tsearchf* searchf;
