#include "reader/rtf/CodePages.h"

#include "core/Windows1256.h"

#include <QStringDecoder>

#include <map>
#include <memory>
#include <mutex>

namespace qunut::rtf {

namespace {

QByteArray icuName(int number)
{
    switch (number) {
    case 65001: return QByteArrayLiteral("UTF-8");
    case 10000: return QByteArrayLiteral("macintosh");
    case 932: return QByteArrayLiteral("windows-932");
    case 936: return QByteArrayLiteral("windows-936");
    case 949: return QByteArrayLiteral("windows-949");
    case 950: return QByteArrayLiteral("windows-950");
    case 437: return QByteArrayLiteral("IBM437");
    case 850: return QByteArrayLiteral("IBM850");
    case 28591: return QByteArrayLiteral("ISO-8859-1");
    default:
        if (number >= 1250 && number <= 1258)
            return "windows-" + QByteArray::number(number);
        if (number == 874)
            return QByteArrayLiteral("windows-874");
        return {};
    }
}

bool isMultiByte(int number)
{
    return number == 932 || number == 936 || number == 949 || number == 950 || number == 65001;
}

} // namespace

const CodePage& CodePage::get(int number)
{
    // Building a table costs hundreds of decoder calls, so each page is built once per process.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CodePage>> pages;
    std::lock_guard lock(mutex);
    auto it = pages.find(number);
    if (it != pages.end())
        return *it->second;

    std::unique_ptr<CodePage> page(new CodePage);
    page->number_ = number;
    QByteArray name = icuName(number);
    if (number == 1256) {
        // The book's own page: a fixed table, so that reading the chapters never loads ICU.
        page->name_ = name;
        for (int b = 0; b < 256; ++b)
            page->table_[size_t(b)] = windows1256(static_cast<unsigned char>(b));
        const CodePage& result = *page;
        pages.emplace(number, std::move(page));
        return result;
    }
    if (!name.isEmpty() && !QStringDecoder(name.constData()).isValid())
        name.clear();
    page->name_ = name;
    page->multiByte_ = !name.isEmpty() && isMultiByte(number);
    for (int b = 0; b < 256; ++b)
        page->table_[size_t(b)] = char16_t(b);
    if (!name.isEmpty() && !page->multiByte_) {
        QStringDecoder decoder(name.constData());
        for (int b = 0x80; b < 256; ++b) {
            const char byte = char(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            page->table_[size_t(b)] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
        }
    }
    const CodePage& result = *page;
    pages.emplace(number, std::move(page));
    return result;
}

int CodePage::forCharset(int charset, int ansiPage)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return ansiPage;
    }
}

} // namespace qunut::rtf
