#pragma once

#include <QtCore/QString>

#include <utility>

// The errors of the control API; each case answers with its own status. Commands, routes and
// surfaces refuse with one of these without depending on the server that writes the reply.
struct ControlError
{
    enum class Kind { invalid, rejected, failed, missing };
    Kind kind = Kind::invalid;
    QString message;

    static ControlError invalid(QString message) { return {Kind::invalid, std::move(message)}; }
    static ControlError rejected(QString message) { return {Kind::rejected, std::move(message)}; }
    static ControlError failed(QString message) { return {Kind::failed, std::move(message)}; }
    static ControlError missing(QString message) { return {Kind::missing, std::move(message)}; }

    // 400, 409, 500, 404.
    int status() const;
    QString description() const { return message; }
    bool operator==(const ControlError &) const = default;
};
