#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The toolkit's own command-line options ("-platform offscreen", "-display :1", "-reverse", …),
// which Qt takes out of the arguments when the application object is made. They are read here
// before that, so that they are not taken for files or unknown options, and so that the display
// check sees the platform and display they choose.
class ToolkitOptions final
{
public:
    // How many arguments the toolkit option at `arguments[index]` spans (itself and its value);
    // 0 where it is none of the toolkit's. Qt takes each with one dash or two.
    static int span(const QStringList &arguments, qsizetype index);

    // `arguments` with the program name first.
    explicit ToolkitOptions(const QStringList &arguments);

    // The last "-platform" and "-display" values, as Qt would use them.
    const std::optional<QString> &platform() const { return m_platform; }
    const std::optional<QString> &display() const { return m_display; }

    // `environment` with the chosen platform and display in QT_QPA_PLATFORM and DISPLAY, which
    // the options override.
    QProcessEnvironment applied(QProcessEnvironment environment) const;

private:
    std::optional<QString> m_platform;
    std::optional<QString> m_display;
};
