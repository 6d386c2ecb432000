// Build-time tool: runs the page passes (pageMarkup) over each stored page once and writes their
// result as a C++ table, so that opening a stored page needs no pass at run time.
// usage: qunut-prepare-pages OUTPUT.cpp PAGE1 [PAGE2 ...]   (page k is the k-th file)
#include "pages/WordHtml.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

QByteArray arrayText(const QByteArray& bytes)
{
    constexpr int PerLine = 24;
    QByteArray out;
    out.reserve(bytes.size() * 5);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += QByteArray::number(static_cast<unsigned char>(bytes[i]));
        out += i % PerLine == PerLine - 1 ? ",\n" : ",";
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qunut-prepare-pages OUTPUT.cpp PAGE1 [PAGE2 ...]\n");
        return 2;
    }
    constexpr int Level = 9;
    QByteArray arrays;
    QByteArray table;
    for (int k = 1; k + 1 < argc; ++k) {
        QFile in(QString::fromLocal8Bit(argv[k + 1]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "qunut-prepare-pages: cannot read %s\n", argv[k + 1]);
            return 1;
        }
        const QByteArray page = in.readAll();
        std::vector<bool> reversed;
        const QByteArray markup = qCompress(qunut::pages::pageMarkup(page, &reversed).toUtf8(), Level);
        QByteArray flags;
        for (const bool r : reversed)
            flags += r ? '1' : '0';
        const QByteArray name = "page" + QByteArray::number(k);
        arrays += "const unsigned char " + name + "[] = {\n" + arrayText(markup) + "};\n\n";
        const QByteArray digest = QCryptographicHash::hash(page, QCryptographicHash::Sha256).toHex();
        table += "    {" + QByteArray::number(k) + ", " + QByteArray::number(page.size()) + ", \"" + digest
                 + "\", " + name + ", sizeof " + name + ", \"" + flags + "\"},\n";
    }

    // Written whole or not at all, so an interrupted build leaves no half table.
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "qunut-prepare-pages: cannot write %s\n", argv[1]);
        return 1;
    }
    out.write("// Written by qunut-prepare-pages from the stored pages.\n"
              "#include \"pages/PreparedPages.h\"\n\n"
              "namespace qunut::pages {\n\nnamespace {\n\n");
    out.write(arrays);
    out.write("const PreparedPage table[] = {\n");
    out.write(table);
    out.write("};\n\n} // namespace\n\n"
              "std::span<const PreparedPage> preparedPages()\n{\n    return table;\n}\n\n"
              "} // namespace qunut::pages\n");
    if (!out.commit()) {
        std::fprintf(stderr, "qunut-prepare-pages: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
