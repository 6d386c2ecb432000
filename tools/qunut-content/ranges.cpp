/*
 * Checks chapter and page numbers against the catalogue's counts, both ends included, so 0 is
 * refused; a refusal writes the allowed range to err and leaves the exit status to the caller.
 */
#include "ranges.h"

#include "content/Catalogue.h"

namespace {

bool inRange(int number, int count, const char* what, QTextStream& err)
{
    if (number >= 1 && number <= count)
        return true;
    err << what << " numbers run from 1 to " << count << '\n';
    return false;
}

} // namespace

bool isChapterNumber(int number, QTextStream& err)
{
    return inRange(number, qunut::content::ChapterCount, "chapter", err);
}

bool isPageNumber(int number, QTextStream& err)
{
    return inRange(number, qunut::content::PageCount, "page", err);
}
