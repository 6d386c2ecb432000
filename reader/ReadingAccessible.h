#pragma once

namespace qunut {

// Makes every widget that is a ReadablePage a document to assistive technology: named by its
// chapter's title, described by the chapter and page it shows, its text the page's, read from
// the top.
void installReadingAccessible();

} // namespace qunut
