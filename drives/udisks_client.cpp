#include "drives/udisks_client.h"

#include <fcntl.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <algorithm>

namespace mirelt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManager = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");

// Listing must not hold up the start for long; authorization may take the user a while.
constexpr int kListTimeoutMs = 5000;
constexpr int kOpenTimeoutMs = 10 * 60 * 1000;

// A byte-array path property: UDisks2 ends it with a NUL.
std::string path_property(const QVariantMap& props, const char* name) {
    const QVariant value = props.value(QString::fromLatin1(name));
    if (value.typeId() != QMetaType::QByteArray) return {};
    QByteArray bytes = value.toByteArray();
    while (bytes.endsWith('\0')) bytes.chop(1);
    return bytes.toStdString();
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<Drive> fat_device(const QString& object, const QVariantMap& block) {
    const QString type = block.value(QStringLiteral("IdType")).toString();
    if (type != QLatin1String("vfat") && type != QLatin1String("msdos") &&
        type != QLatin1String("exfat")) {
        return std::nullopt;
    }
    if (block.value(QStringLiteral("HintIgnore")).toBool()) return std::nullopt;
    Drive drive;
    drive.file = path_property(block, "Device");
    if (drive.file.empty()) return std::nullopt;
    drive.label = block.value(QStringLiteral("IdLabel")).toString().toStdString();
    if (drive.label.empty()) {
        const std::string preferred = path_property(block, "PreferredDevice");
        drive.label = base_name(preferred.empty() ? drive.file : preferred);
    }
    drive.udisks_object = object.toStdString();
    drive.origin = DriveOrigin::listed;
    return drive;
}

}  // namespace

std::vector<Drive> udisks_fat_devices() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return {};
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kManager, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kListTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.signature() != QLatin1String("a{oa{sa{sv}}}"))
        return {};

    std::vector<Drive> devices;
    const QDBusArgument objects = reply.arguments().front().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath object;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMapEntry();
        objects >> object >> interfaces;
        objects.endMapEntry();
        const auto block = interfaces.constFind(kBlock);
        if (block == interfaces.constEnd()) continue;
        if (auto drive = fat_device(object.path(), *block)) devices.push_back(std::move(*drive));
    }
    objects.endMap();
    // The bus gives no order; letters must not change from one start to the next.
    std::sort(devices.begin(), devices.end(),
              [](const Drive& a, const Drive& b) { return a.udisks_object < b.udisks_object; });
    return devices;
}

OpenedDevice udisks_open_device(const std::string& object) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return {-1, bus.lastError().message().toStdString()};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QString::fromStdString(object),
                                                       kBlock, QStringLiteral("OpenDevice"));
    call << QStringLiteral("r") << QVariantMap();
    call.setInteractiveAuthorizationAllowed(true);
    // Repaints go on while polkit asks for a password.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, kOpenTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString text =
            reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return {-1, text.toStdString()};
    }
    if (reply.arguments().size() != 1 ||
        !reply.arguments().front().canConvert<QDBusUnixFileDescriptor>())
        return {-1, "UDisks2 gave no file descriptor"};
    const auto fd = reply.arguments().front().value<QDBusUnixFileDescriptor>();
    if (!fd.isValid()) return {-1, "UDisks2 gave no file descriptor"};
    // The message's copy closes with it.
    const int own = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (own < 0) return {-1, "UDisks2 gave no usable file descriptor"};
    return {own, {}};
}

}  // namespace mirelt
