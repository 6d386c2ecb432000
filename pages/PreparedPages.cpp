/*
 * Turns a page's bytes into view markup, taking a stored result when size and SHA-256 both match
 * and running pageMarkup otherwise.
 */
#include "pages/PreparedPages.h"

#include "pages/WordHtml.h"

#include <QCryptographicHash>

namespace qunut::pages {

std::optional<ViewMarkup> preparedMarkup(QByteArrayView page)
{
    // Filled at the first entry of equal size and then reused, so a page whose size matches none
    // is not hashed.
    QByteArray digest;
    for (const PreparedPage& prepared : preparedPages()) {
        if (prepared.originalSize != page.size())
            continue;
        // The same bytes give the same markup, whichever file they came from.
        if (digest.isEmpty())
            digest = QCryptographicHash::hash(page, QCryptographicHash::Sha256).toHex();
        if (digest != prepared.sha256)
            continue;
        const QByteArray utf8 = qUncompress(prepared.markup, prepared.markupSize);
        // qUncompress gives an empty array for corrupt data; skipping the entry lets viewMarkup
        // fall back to pageMarkup.
        if (utf8.isEmpty())
            continue;
        ViewMarkup markup {QString::fromUtf8(utf8), {}};
        // For example, "101" becomes true, false, true.
        for (const char* flag = prepared.reversed; *flag != '\0'; ++flag)
            markup.reversed.push_back(*flag == '1');
        return markup;
    }
    return std::nullopt;
}

ViewMarkup viewMarkup(QByteArrayView page)
{
    if (std::optional<ViewMarkup> prepared = preparedMarkup(page))
        return std::move(*prepared);
    ViewMarkup markup;
    markup.html = pageMarkup(page, &markup.reversed);
    return markup;
}

} // namespace qunut::pages
