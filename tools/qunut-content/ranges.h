#pragma once

#include <QTextStream>

// Whether number names one of the stored chapters (pages); when not, err says which do.
bool isChapterNumber(int number, QTextStream& err);
bool isPageNumber(int number, QTextStream& err);
