#pragma once

// The raw texts of an enumeration, listed once as pairs: writing a value and reading it back
// walk the same rows, so a name cannot be spelled one way on the way out and another on the
// way in. The order of the rows is the order of cases() and texts().
//
//   inline constexpr auto TabTexts = enumText<Tab>({{Tab::media, u"media"}, {Tab::files, u"files"}});
//   TabTexts.toText(Tab::files);     // "files"
//   TabTexts.fromText(u"Files");     // none: letter case counts

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <cstddef>
#include <optional>

template<class E> struct EnumTextEntry
{
    E value;
    QStringView text;
};

template<class E, std::size_t N> class EnumText final
{
public:
    constexpr explicit EnumText(const std::array<EnumTextEntry<E>, N> &entries) : m_entries(entries) { }

    // The text of a listed value; empty for a value not listed. The text refers to the table's
    // static literal, so no copy is made.
    QString toText(E value) const
    {
        for (const auto &entry : m_entries) {
            if (entry.value == value)
                return QString::fromRawData(entry.text.data(), entry.text.size());
        }
        return {};
    }

    // Exact match, letter case included; none for any other text.
    std::optional<E> fromText(QStringView text) const
    {
        for (const auto &entry : m_entries) {
            if (entry.text == text)
                return entry.value;
        }
        return std::nullopt;
    }

    // The toString/fromString pair that coded records expect of an enumeration: false leaves
    // *out unchanged.
    bool read(QStringView text, E *out) const
    {
        const std::optional<E> value = fromText(text);
        if (value)
            *out = *value;
        return value.has_value();
    }

    constexpr std::array<E, N> cases() const
    {
        std::array<E, N> values{};
        for (std::size_t i = 0; i < N; ++i)
            values[i] = m_entries[i].value;
        return values;
    }

    constexpr std::array<QStringView, N> texts() const
    {
        std::array<QStringView, N> names{};
        for (std::size_t i = 0; i < N; ++i)
            names[i] = m_entries[i].text;
        return names;
    }

    static constexpr std::size_t size() { return N; }

private:
    std::array<EnumTextEntry<E>, N> m_entries;
};

// Deduces the number of rows from the list.
template<class E, std::size_t N> constexpr EnumText<E, N> enumText(const EnumTextEntry<E> (&entries)[N])
{
    std::array<EnumTextEntry<E>, N> rows{};
    for (std::size_t i = 0; i < N; ++i)
        rows[i] = entries[i];
    return EnumText<E, N>(rows);
}
