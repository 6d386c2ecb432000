#include "content/Catalogue.h"

#include <array>

namespace qunut::content {

namespace {

// Both title columns are kept exactly as the book lists them; they differ in chapters 1, 7 and 8.
constexpr std::array<ChapterEntry, ChapterCount> ChapterTable {{
    {1, QLatin1String("TRIAL1"), 2662, 16247, u"مقدمة", u"المقدمة"},
    {2, QLatin1String("TRIAL2"), 2114, 11263, u"نص الحديث", u"نص الحديث"},
    {3, QLatin1String("TRIAL3"), 3300, 20327, u"الشرح", u"الشرح"},
    {4, QLatin1String("TRIAL4"), 1853, 7809, u"اللهم اهدنا فيمن هاديت", u"اللهم اهدنا فيمن هاديت"},
    {5, QLatin1String("TRIAL5"), 2021, 10426, u"وعافنا فيمن عافيت", u"وعافنا فيمن عافيت"},
    {6, QLatin1String("TRIAL6"), 2591, 15188, u"وتولنا فيمن توليت", u"وتولنا فيمن توليت"},
    {7, QLatin1String("TRIAL7"), 4184, 32435, u"وبارك لنا فيما أعطيت وقنا شر ما قضيت",
     u"وبارك لنا فيما أعطيت وقنا شر ماقضيت"},
    {8, QLatin1String("TRIAL8"), 3789, 26248,
     u"إنك تقضي و لا يقضى عليك إنه لا يزل من واليت و لا يعز من عاديت",
     u"إنك تقضي ولا يقضى عليك إنه لا يذل من واليت ولا يعز من عاديت"},
    {9, QLatin1String("TRIAL9"), 2862, 18074, u"تباركت ربنا وتعاليت", u"تباركت ربنا وتعاليت"},
    {10, QLatin1String("TRIAL10"), 6731, 52800, u"سؤال وجواب", u"سؤال وجواب"},
}};

constexpr std::array<PageEntry, PageCount> PageTable {{
    {1, QLatin1String("FIRST1"), 17892, QLatin1String("./1.files/filelist.xml")},
    {2, QLatin1String("FIRST2"), 19710, QLatin1String("./2.files/filelist.xml")},
    {3, QLatin1String("FIRST3"), 81874, QLatin1String("./new1.files/filelist.xml")},
}};

constexpr std::array<PictureEntry, 5> PictureTable {{
    {QLatin1String("splashf"), QLatin1String("SPLASHF"), 550, 315, 46540, 69},
    {QLatin1String("mainf"), QLatin1String("MAINF"), 640, 480, 78761, 80},
    {QLatin1String("bookf"), QLatin1String("BOOKF"), 800, 600, 47353, 100},
    {QLatin1String("searchf"), QLatin1String("SEARCHF"), 640, 250, 26599, 80},
    {QLatin1String("htmlf"), QLatin1String("HTMLF"), 800, 600, 39973, 100},
}};

// 48 x 48 at 24 bits: 144-byte colour rows, mask rows of 6 bytes padded to 8.
constexpr IconEntry MainIcon {QLatin1String("MAINICON"), 48, 48, 24, 7336, 40, 6912, 384};

constexpr std::array<FontEntry, 2> FontItems {{
    {QLatin1String("NOTONASKHARABIC-REGULAR"), false},
    {QLatin1String("NOTONASKHARABIC-BOLD"), true},
}};

constexpr std::array<ItemEntry, 21> ItemTable {{
    {TypeChapter, QLatin1String("TRIAL1"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL2"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL3"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL4"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL5"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL6"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL7"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL8"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL9"), LanguageArabic},
    {TypeChapter, QLatin1String("TRIAL10"), LanguageArabic},
    {TypePage, QLatin1String("FIRST1"), LanguageArabic},
    {TypePage, QLatin1String("FIRST2"), LanguageArabic},
    {TypePage, QLatin1String("FIRST3"), LanguageArabic},
    {TypeIcon, QLatin1String("MAINICON"), LanguageArabic},
    {TypePicture, QLatin1String("SPLASHF"), LanguageNeutral},
    {TypePicture, QLatin1String("MAINF"), LanguageNeutral},
    {TypePicture, QLatin1String("BOOKF"), LanguageNeutral},
    {TypePicture, QLatin1String("SEARCHF"), LanguageNeutral},
    {TypePicture, QLatin1String("HTMLF"), LanguageNeutral},
    {TypeFont, QLatin1String("NOTONASKHARABIC-REGULAR"), LanguageNeutral},
    {TypeFont, QLatin1String("NOTONASKHARABIC-BOLD"), LanguageNeutral},
}};

} // namespace

std::span<const ChapterEntry> chapters()
{
    return ChapterTable;
}
std::span<const PageEntry> pages()
{
    return PageTable;
}
std::span<const PictureEntry> pictures()
{
    return PictureTable;
}
const IconEntry& icon()
{
    return MainIcon;
}
std::span<const FontEntry> fonts()
{
    return FontItems;
}
std::span<const ItemEntry> storedItems()
{
    return ItemTable;
}

const ChapterEntry* chapter(int number)
{
    return number >= 1 && number <= ChapterCount ? &ChapterTable[std::size_t(number - 1)] : nullptr;
}

const PageEntry* page(int number)
{
    return number >= 1 && number <= PageCount ? &PageTable[std::size_t(number - 1)] : nullptr;
}

const PictureEntry* picture(QStringView window)
{
    for (const PictureEntry& p : PictureTable) {
        if (window.compare(p.window, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

QString chapterItemName(int number)
{
    return QLatin1String("trial") + QString::number(number);
}

QString pageItemName(int number)
{
    return QLatin1String("first") + QString::number(number);
}

int languageOf(QStringView type)
{
    for (QLatin1String arabic : {TypeChapter, TypePage, TypeIcon}) {
        if (type.compare(arabic, Qt::CaseInsensitive) == 0)
            return LanguageArabic;
    }
    return LanguageNeutral;
}

} // namespace qunut::content
