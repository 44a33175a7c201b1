/*
 * Ejects a volume by a chain of asynchronous D-Bus calls to udisks2: resolve the device to a block
 * object, unmount its file system, look up the drive behind it, then eject or power off that
 * drive. Each step starts in the reply handler of the one before and carries `done` along by copy.
 * The first error reply ends the chain and passes its text to `done`.
 */
#include "app/platform/VolumeEject.h"

#include "core/localization/L10n.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <memory>

namespace varomel::app::VolumeEject {

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Calls `method` and hands the reply, or the failure's text, to `then`.
void call(const QDBusMessage& message, std::function<void(const QDBusMessage& reply)> then, Done done) {
    // The timeout is in milliseconds, so a step may take 120 seconds; an unmount can be slow while
    // written data is flushed to the disk.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(message, 120000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then), done](QDBusPendingCallWatcher* w) {
                         // Deleted later, since the watcher is still emitting `finished` when this
                         // runs.
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage) {
                             // An error may come without a message; its D-Bus name then serves as
                             // the reason.
                             const QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
                             return done(text.toStdString());
                         }
                         then(reply);
                     });
}

QDBusMessage method(const QString& object, const QString& interface, const QString& name, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, object, interface, name);
    message.setArguments(arguments);
    return message;
}

// Unwraps the reply of Properties.Get, whose one argument is a variant around the value. An empty
// reply gives an invalid QVariant, which `eject` sees as an empty object path.
QVariant property(const QDBusMessage& reply) {
    if (reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

void ejectDrive(const QString& drive, Done done) {
    const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
    call(
        method(drive, propertiesInterface, QStringLiteral("GetAll"), {driveInterface}),
        [drive, driveInterface, done](const QDBusMessage& reply) {
            QVariantMap properties;
            // The map arrives still marshalled, so it needs qdbus_cast. An empty reply leaves no
            // properties, hence no action and success.
            if (!reply.arguments().isEmpty()) properties = qdbus_cast<QVariantMap>(reply.arguments().first());
            QString action;
            // Eject wins when the drive offers both; "PowerOff" is chosen only with Ejectable
            // false and CanPowerOff true.
            if (properties.value(QStringLiteral("Ejectable")).toBool()) action = QStringLiteral("Eject");
            else if (properties.value(QStringLiteral("CanPowerOff")).toBool()) action = QStringLiteral("PowerOff");
            // A drive that can be neither is safe to unplug once unmounted.
            if (action.isEmpty()) return done(std::nullopt);
            call(method(drive, driveInterface, action, {QVariantMap()}), [done](const QDBusMessage&) { done(std::nullopt); },
                 done);
        },
        done);
}

}  // namespace

void eject(const std::string& device, Done done) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value()) {
        // udisks2 can be started on demand; ask whether it could be.
        bool activatable = false;
        if (bus.isConnected() && bus.interface())
            activatable = bus.interface()->activatableServiceNames().value().contains(service);
        // Here `done` runs before `eject` returns; the other outcomes arrive later, from the event
        // loop. A service that can be started is started by the bus for the ResolveDevice call
        // below.
        if (!activatable) return done(L("The disk service (udisks2) isn’t available, so Varomel can’t eject disks."));
    }
    QVariantMap spec{{QStringLiteral("path"), QString::fromStdString(device)}};
    call(
        method(QStringLiteral("/org/freedesktop/UDisks2/Manager"), QStringLiteral("org.freedesktop.UDisks2.Manager"),
               QStringLiteral("ResolveDevice"), {spec, QVariantMap()}),
        [done, device](const QDBusMessage& reply) {
            QList<QDBusObjectPath> blocks;
            if (!reply.arguments().isEmpty()) blocks = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first());
            if (blocks.isEmpty()) return done(L("The disk service doesn’t know the device %@.", device));
            const QString block = blocks.first().path();
            call(
                method(block, QStringLiteral("org.freedesktop.UDisks2.Filesystem"), QStringLiteral("Unmount"), {QVariantMap()}),
                [block, done](const QDBusMessage&) {
                    // Reached only after the unmount succeeded, so a busy file system is reported
                    // and its drive left alone. A failure from here on is reported although the
                    // volume is already unmounted.
                    call(
                        method(block, propertiesInterface, QStringLiteral("Get"),
                               {QStringLiteral("org.freedesktop.UDisks2.Block"), QStringLiteral("Drive")}),
                        [done](const QDBusMessage& driveReply) {
                            const QString drive = property(driveReply).value<QDBusObjectPath>().path();
                            // udisks2 gives "/" for a block device without a drive, such as a loop
                            // device; the unmount was then all there was to do.
                            if (drive.isEmpty() || drive == QLatin1String("/")) return done(std::nullopt);
                            ejectDrive(drive, done);
                        },
                        done);
                },
                done);
        },
        done);
}

}  // namespace varomel::app::VolumeEject
