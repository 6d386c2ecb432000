#include "pages/PreparedPages.h"

#include "content/Catalogue.h"
#include "core/Error.h"
#include "pages/WordHtml.h"

#include <cstring>

namespace qunut::pages {

std::optional<ViewMarkup> preparedMarkup(QByteArrayView page)
{
    for (const PreparedPage& prepared : preparedPages()) {
        if (prepared.originalSize != page.size())
            continue;
        // The build read the source of the stored item; the stored bytes themselves decide.
        QByteArray stored;
        try {
            stored =
                content::OpenStoredItem(content::TypePage, content::pageItemName(prepared.number)).bytes();
        } catch (const Error&) {
            continue;
        }
        if (stored.size() != page.size()
            || std::memcmp(stored.constData(), page.data(), size_t(page.size())) != 0)
            continue;
        const QByteArray utf8 = qUncompress(prepared.markup, prepared.markupSize);
        if (utf8.isEmpty())
            continue;
        ViewMarkup markup {QString::fromUtf8(utf8), {}};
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
