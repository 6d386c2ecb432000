#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace qunut {

// An error whose text is exactly what the user must read. Code below the windows throws it;
// the handler guard of the toolkit shows it in the application's error report.
class Error : public std::exception {
public:
    explicit Error(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}

    const QString& text() const noexcept { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

} // namespace qunut
