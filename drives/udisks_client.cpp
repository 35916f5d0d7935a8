/*
 * Keeps a copy of UDisks2's Block properties in blocks_ and builds the drive list from it on
 * demand. list_all fills the map with one blocking call, the signal slots then edit it and emit
 * changed(), and devices() filters and converts whatever it holds at that moment without asking
 * the bus. The slots check a message's signature before unpacking it, since the extraction relies
 * on that exact shape. open() stands apart from the map: it asks the service directly and returns
 * a descriptor.
 */
#include "drives/udisks_client.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <cerrno>
#include <optional>

namespace mirelt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManager = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Listing must not hold up the start for long; authorization may take the user a while.
constexpr int kListTimeoutMs = 5000;
constexpr int kOpenTimeoutMs = 10 * 60 * 1000;

// A byte-array path property: UDisks2 ends it with a NUL.
std::string path_property(const QVariantMap& props, const char* name) {
    // A missing property comes back as an invalid QVariant, so it fails the type check too and
    // gives an empty string.
    const QVariant value = props.value(QString::fromLatin1(name));
    if (value.typeId() != QMetaType::QByteArray) return {};
    QByteArray bytes = value.toByteArray();
    while (bytes.endsWith('\0')) bytes.chop(1);
    return bytes.toStdString();
}

// "/dev/sdb1" gives "sdb1"; a path without a slash is returned whole.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A FAT label from its raw bytes in udev's database when udev has them: UDisks2's own
// text has lost the bytes that are not UTF-8.
std::string fat_label(const std::string& udev_dir, const QVariantMap& block, bool fat) {
    const std::string given = block.value(QStringLiteral("IdLabel")).toString().toStdString();
    // Only vfat and msdos labels go to udev; an exFAT label is taken as UDisks2 gives it. With no
    // label from UDisks2 there is nothing to restore, so the database is not read.
    if (!fat || given.empty()) return given;
    const auto number =
        static_cast<dev_t>(block.value(QStringLiteral("DeviceNumber")).toULongLong());
    // DeviceNumber packs both halves in one dev_t; split, 8 and 17 lead to the entry "b8:17". A
    // missing or empty result falls back to UDisks2's text.
    const auto bytes = udev_label_bytes(udev_dir, major(number), minor(number));
    return bytes && !bytes->empty() ? fat_label_text(*bytes) : given;
}

// Turns one Block's properties into a Drive, or nothing when the type is not a FAT one, the device
// is to be ignored or it has no device path. These checks come before the label, so udev's files
// are read only for devices that will be listed.
std::optional<Drive> fat_device(const std::string& udev_dir, const QString& object,
                                const QVariantMap& block) {
    const QString type = block.value(QStringLiteral("IdType")).toString();
    const bool fat = type == QLatin1String("vfat") || type == QLatin1String("msdos");
    if (!fat && type != QLatin1String("exfat")) return std::nullopt;
    if (block.value(QStringLiteral("HintIgnore")).toBool()) return std::nullopt;
    Drive drive;
    drive.file = path_property(block, "Device");
    if (drive.file.empty()) return std::nullopt;
    drive.label = fat_label(udev_dir, block, fat);
    drive.node = base_name(drive.file);
    drive.size = block.value(QStringLiteral("Size")).toULongLong();
    drive.uuid = block.value(QStringLiteral("IdUUID")).toString().toStdString();
    drive.udisks_object = object.toStdString();
    drive.origin = DriveOrigin::listed;
    return drive;
}

// Unpacks an a{sa{sv}} argument, which Qt delivers still marshalled; the caller has checked the
// signature.
QMap<QString, QVariantMap> interfaces_of(const QVariant& argument) {
    QMap<QString, QVariantMap> interfaces;
    argument.value<QDBusArgument>() >> interfaces;
    return interfaces;
}

}  // namespace

UDisksDevices::UDisksDevices(std::string udev_dir, QObject* parent)
    : DeviceSource(parent), udev_dir_(std::move(udev_dir)) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a bus nothing is subscribed and blocks_ stays empty, so devices() returns an empty
    // list.
    if (!bus.isConnected()) return;
    // Followed from before the listing, so that nothing between the two is missed.
    bus.connect(kService, kManager, kObjectManager, QStringLiteral("InterfacesAdded"), this,
                SLOT(interfaces_added(QDBusMessage)));
    bus.connect(kService, kManager, kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                SLOT(interfaces_removed(QDBusMessage)));
    // The empty path matches every object of the service, as property changes are sent from each
    // block's own path, not from the manager's.
    bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(properties_changed(QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(
        kService, bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &UDisksDevices::service_came);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &UDisksDevices::service_went);
    list_all();
}

void UDisksDevices::list_all() {
    // Cleared before the call, so a timeout or an unexpected reply leaves an empty list rather
    // than a stale one.
    blocks_.clear();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManager, kObjectManager,
                                                       QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply =
        QDBusConnection::systemBus().call(call, QDBus::Block, kListTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.signature() != QLatin1String("a{oa{sa{sv}}}"))
        return;
    const QDBusArgument objects = reply.arguments().front().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath object;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMapEntry();
        objects >> object >> interfaces;
        objects.endMapEntry();
        const auto block = interfaces.constFind(kBlock);
        // Blocks of every type are kept, not just FAT ones: a device formatted later only sends a
        // property change, and that is applied to known paths alone.
        if (block != interfaces.constEnd()) blocks_[object.path()] = *block;
    }
    objects.endMap();
}

std::vector<Drive> UDisksDevices::devices() const {
    // By object path: letters must not depend on the order the bus told things in.
    std::vector<Drive> devices;
    for (const auto& [object, block] : blocks_) {
        if (auto drive = fat_device(udev_dir_, object, block)) devices.push_back(std::move(*drive));
    }
    return devices;
}

void UDisksDevices::interfaces_added(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (message.signature() != QLatin1String("oa{sa{sv}}") || args.size() != 2) return;
    const QString object = args[0].value<QDBusObjectPath>().path();
    const QMap<QString, QVariantMap> interfaces = interfaces_of(args[1]);
    const auto block = interfaces.constFind(kBlock);
    // An object can gain other interfaces; without Block among them the list is unaffected.
    if (block == interfaces.constEnd()) return;
    blocks_[object] = *block;
    emit changed();
}

void UDisksDevices::interfaces_removed(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (message.signature() != QLatin1String("oas") || args.size() != 2) return;
    // Losing some other interface leaves the block listed.
    if (!args[1].toStringList().contains(kBlock)) return;
    if (blocks_.erase(args[0].value<QDBusObjectPath>().path()) != 0) emit changed();
}

void UDisksDevices::properties_changed(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (message.signature() != QLatin1String("sa{sv}as") || args.size() != 3) return;
    if (args[0].toString() != kBlock) return;
    const auto known = blocks_.find(message.path());
    // A change carries only some of the properties, too few to create an entry from, so unknown
    // paths are skipped.
    if (known == blocks_.end()) return;
    QVariantMap changes;
    args[1].value<QDBusArgument>() >> changes;
    // Merged key by key: a change holding just IdLabel replaces the label, while IdType and Size
    // keep their values and the drive stays listed.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        known->second[it.key()] = it.value();
    emit changed();
}

void UDisksDevices::service_came() {
    // Rebuilds the map from scratch, since entries may differ from those of the service's previous
    // run; list_all emits nothing itself.
    list_all();
    emit changed();
}

void UDisksDevices::service_went() {
    blocks_.clear();
    emit changed();
}

Result<int> UDisksDevices::open(const std::string& object) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // The 0 marks a failure that has no errno; the text carries the reason.
    if (!bus.isConnected()) return Error{0, bus.lastError().message().toStdString()};
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QString::fromStdString(object),
                                                       kBlock, QStringLiteral("OpenDevice"));
    // "r" asks for read-only access, and the map of options is empty.
    call << QStringLiteral("r") << QVariantMap();
    call.setInteractiveAuthorizationAllowed(true);
    // Repaints go on while polkit asks for a password.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, kOpenTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString text =
            reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        // The D-Bus error name goes along separately from the text, so a caller can tell kinds of
        // failure apart.
        return Error{0, text.toStdString(), reply.errorName().toStdString()};
    }
    if (reply.arguments().size() != 1 ||
        !reply.arguments().front().canConvert<QDBusUnixFileDescriptor>())
        return Error{0, "UDisks2 gave no file descriptor"};
    const auto fd = reply.arguments().front().value<QDBusUnixFileDescriptor>();
    if (!fd.isValid()) return Error{0, "UDisks2 gave no file descriptor"};
    // The message's copy closes with it.
    const int own = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    // The duplicate is numbered 3 or higher, clear of the standard streams, and is close-on-exec.
    // From here on it belongs to the caller, who must close it.
    if (own < 0) return Error{errno, "UDisks2 gave no usable file descriptor"};
    return own;
}

}  // namespace mirelt
