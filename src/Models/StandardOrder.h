#pragma once

#include <QtCore/QLocale>
#include <QtCore/QStringView>

#include <memory>

// The order a file browser lists names in: locale-aware, case-insensitive, and runs of digits
// by their value ("Account 2" before "Account 10"). One instance per thread.
class StandardOrder final
{
public:
    explicit StandardOrder(const QLocale &locale = QLocale());
    ~StandardOrder();
    StandardOrder(const StandardOrder &) = delete;
    StandardOrder &operator=(const StandardOrder &) = delete;

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(QStringView a, QStringView b) const;

private:
    // ICU's collator, kept out of this header (ICU's namespace is versioned).
    struct Collation;
    std::unique_ptr<Collation> m_collation;
};
