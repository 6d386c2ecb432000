#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <span>

namespace qunut::content {

// Language tags of the catalogue: Arabic (Saudi Arabia) and language-neutral.
inline constexpr int LanguageArabic = 1025;
inline constexpr int LanguageNeutral = 0;

// Stored types.
inline constexpr QLatin1String TypeChapter("RTF");
inline constexpr QLatin1String TypePage("HTM");
inline constexpr QLatin1String TypePicture("PICTURE");
inline constexpr QLatin1String TypeIcon("ICON");
inline constexpr QLatin1String TypeFont("FONT");

inline constexpr int ChapterCount = 10;
inline constexpr int PageCount = 3;

struct ChapterEntry {
    int number;               // 1..10, index number-1 of the reader's chapter list
    QLatin1String storedName; // "TRIAL1".."TRIAL10"
    qint64 storedSize;        // size of the zlib stream of the original edition
    qint64 documentSize;      // size of its inflated document
    QStringView readerTitle;  // the title in the reader's chapter list
    QStringView searchTitle;  // the title in the search's result lines
};

struct PageEntry {
    int number;               // 1..3, also the page file's name
    QLatin1String storedName; // "FIRST1".."FIRST3"
    qint64 size;
    QLatin1String supportFolderReference;
};

struct PictureEntry {
    QLatin1String window;     // splashf, mainf, bookf, searchf, htmlf
    QLatin1String storedName; // the window's name upper case
    int width;
    int height;
    qint64 size;
    int restartInterval; // MCUs per row of 8 x 8 blocks
};

struct IconEntry {
    QLatin1String storedName;
    int width;
    int height;
    int bitsPerPixel;
    qint64 imageSize; // header + colour data + mask of the one image
    qint64 headerSize;
    qint64 colourSize;
    qint64 maskSize;
};

struct FontEntry {
    QLatin1String storedName;
    bool bold;
};

// Every stored item, in the order the tools list them.
struct ItemEntry {
    QLatin1String type;
    QLatin1String name;
    int language;
};

std::span<const ChapterEntry> chapters();
std::span<const PageEntry> pages();
std::span<const PictureEntry> pictures();
const IconEntry& icon();
std::span<const FontEntry> fonts();
std::span<const ItemEntry> storedItems();

// nullptr outside 1..10 / 1..3 / the five windows.
const ChapterEntry* chapter(int number);
const PageEntry* page(int number);
const PictureEntry* picture(QStringView window);

// The names as the program asks for them: "trial" / "first" followed by the number in decimal.
QString chapterItemName(int number);
QString pageItemName(int number);

// Language tag of a stored type (any case): 1025 for chapters, pages and the icon, else neutral.
int languageOf(QStringView type);

} // namespace qunut::content
