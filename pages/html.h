#pragma once

#include "content/ScratchFolder.h"
#include "toolkit/Form.h"

namespace qunut {
class HtmlView;
class Hotspot;
class Picture;
} // namespace qunut

// The page viewer: one information page in the HTML view, over the window's picture.
class Thtmlf : public qunut::Form {
    Q_OBJECT

public:
    Thtmlf();

    qunut::HtmlView* WebBrowser1;
    qunut::Picture* Image1;
    qunut::Hotspot* Label1;
    qunut::Hotspot* Label2;
    qunut::Hotspot* Label3;

    void FormShow();
    void Label1Click();
    void Label2Click();
    void Label1MouseMove();
    void Label1MouseLeave();
};

extern Thtmlf* htmlf;

// The title of page k (1..3) as the main menu's button names it.
QString PageTitle(int k);
// Extracts page k (1..3) to its page file, shows it modally in the viewer and deletes the file
// once the viewer has closed. A failed extraction or navigation throws before anything shows.
void OpenPage(int k);
