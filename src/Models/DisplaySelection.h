#pragma once

// The description of each display and the resolved choice of displays that carry the panel.
// The store publishes the selection; the settings display picker and the control server's
// state snapshot read it. Neither record is stored in a file.

#include "Base/Json.h"
#include "Base/ValueList.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// One display, identified by `id`.
struct DisplayInfo
{
    // The system's display number.
    quint32 id = 0;
    // Upper-case UUID text; none when the system gives no usable UUID.
    std::optional<QString> uuid;
    // The display's name, at most MaximumNameLength user-perceived characters, never with an ellipsis.
    QString name;
    bool isBuiltIn = false;
    bool isMain = false;
    // The UUID is present and no other display shares it, so the display can be chosen by it.
    bool canSelect = false;
    // The frame in global coordinates (logical pixels).
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // Device pixels per logical pixel.
    double scale = 1;

    static constexpr int MaximumNameLength = 128;

    bool operator==(const DisplayInfo &) const = default;
};

template<class V> void visitFields(DisplayInfo &r, V &v)
{
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("uuid"), r.uuid);
    v.field(QLatin1StringView("name"), r.name);
    v.field(QLatin1StringView("isBuiltIn"), r.isBuiltIn);
    v.field(QLatin1StringView("isMain"), r.isMain);
    v.field(QLatin1StringView("canSelect"), r.canSelect);
    v.field(QLatin1StringView("x"), r.x);
    v.field(QLatin1StringView("y"), r.y);
    v.field(QLatin1StringView("width"), r.width);
    v.field(QLatin1StringView("height"), r.height);
    v.field(QLatin1StringView("scale"), r.scale);
}

// The effective display choice.
namespace DisplayMode {
inline constexpr QLatin1StringView All("all");
inline constexpr QLatin1StringView Selected("selected");
inline constexpr QLatin1StringView BuiltIn("builtIn");
inline constexpr QLatin1StringView Main("main");
} // namespace DisplayMode

// The outcome of resolving the display choice. A default-made record is the one the store
// holds before the first layout.
struct DisplaySelection
{
    // Every usable display, in the system's screen order.
    QList<DisplayInfo> available;
    // The displays that get a panel, in the same order.
    ValueList<quint32> selectedDisplayIDs;
    // One of DisplayMode.
    QString mode = DisplayMode::BuiltIn;
    // The saved display UUID in upper case; empty when none is saved or the saved text is no UUID.
    QString requestedUUID;
    // The panel stands on another display than the one the choice asks for.
    bool isFallback = false;
    QString status = QStringLiteral("Waiting for display information.");

    bool operator==(const DisplaySelection &) const = default;
};

template<class V> void visitFields(DisplaySelection &r, V &v)
{
    v.field(QLatin1StringView("available"), r.available);
    v.field(QLatin1StringView("selectedDisplayIDs"), r.selectedDisplayIDs);
    v.field(QLatin1StringView("mode"), r.mode);
    v.field(QLatin1StringView("requestedUUID"), r.requestedUUID);
    v.field(QLatin1StringView("isFallback"), r.isFallback);
    v.field(QLatin1StringView("status"), r.status);
}

// Every key is required when decoding except DisplayInfo's "uuid". Encoding fails (nullopt)
// on a number that is not finite.
std::optional<QJsonObject> toJson(const DisplayInfo &info, Json::EncodeError *error = nullptr);
bool fromJson(const QJsonObject &object, DisplayInfo *out, Json::DecodeError *error = nullptr);
std::optional<QJsonObject> toJson(const DisplaySelection &selection, Json::EncodeError *error = nullptr);
bool fromJson(const QJsonObject &object, DisplaySelection *out, Json::DecodeError *error = nullptr);
