// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's real-time kit (RealtimeKit, on the system's D-Bus) through
// QtDBus, which comes with the Qt the window program has anyway. A thread the
// kernel refuses real time to (no root, RLIMIT_RTPRIO 0) gets it from the kit,
// which checks the program's limits and the user's right (polkit) first.

#include "platform/realtime.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The whole exchange, however many calls it takes; the device's start waits
// for it, so a kit that hangs must not hold the sidetone up for long.
constexpr auto kAnswerTime = std::chrono::milliseconds(1000);
// What the kit requires when it does not say (its usual default).
constexpr qlonglong kUsualTimeLimitUs = 200'000;

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
const QString kConnectionName = QStringLiteral("brivano-realtime-kit");

// A connection of its own for each ask, let go afterwards: the next device
// start asks anew, and a kit or bus started in the meantime is found.
struct KitConnection {
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, kConnectionName);
  ~KitConnection() { QDBusConnection::disconnectFromBus(kConnectionName); }
};

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, left.count()));
}

// An error reply as the caller reports it.
RealtimeKitResult Failure(const QDBusMessage& reply) {
  RealtimeKitResult result;
  switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
      result.answer = RealtimeKitAnswer::kAbsent;
      break;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
      result.answer = RealtimeKitAnswer::kNoAnswer;
      break;
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
      result.answer = RealtimeKitAnswer::kNoBus;
      break;
    default:
      result.answer = RealtimeKitAnswer::kRefused;
      result.error = reply.errorName().toStdString();
  }
  return result;
}

// One of the kit's numbers; an error reply when it cannot be read.
std::optional<qlonglong> KitProperty(QDBusConnection& bus, const QString& name,
                                     Clock::time_point deadline, QDBusMessage& reply) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kService << name;
  reply = bus.call(get, QDBus::Block, MsLeft(deadline));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  bool ok = false;
  const qlonglong value =
      qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

// The kit serves only a process whose real-time threads cannot run away:
// RLIMIT_RTTIME at most its own largest. An unlimited one is set to that; a
// limit the program was started with stays, and the kit judges it.
bool LimitRealtimeRun(qlonglong largestUs) {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  if (limit.rlim_max != RLIM_INFINITY) return true;
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(largestUs);
  return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

}  // namespace

RealtimeKitResult AskRealtimeKit(std::int64_t threadId, int priority) {
  const Clock::time_point deadline = Clock::now() + kAnswerTime;
  KitConnection kit;
  if (!kit.bus.isConnected()) return {RealtimeKitAnswer::kNoBus, 0, {}};
  QDBusMessage reply;
  // The first question also tells whether a kit is there at all.
  const std::optional<qlonglong> highest =
      KitProperty(kit.bus, QStringLiteral("MaxRealtimePriority"), deadline, reply);
  if (!highest && reply.type() == QDBusMessage::ErrorMessage) {
    const RealtimeKitResult failure = Failure(reply);
    if (failure.answer != RealtimeKitAnswer::kRefused) return failure;
  }
  const std::optional<qlonglong> largestUs =
      KitProperty(kit.bus, QStringLiteral("RTTimeUSecMax"), deadline, reply);
  if (!LimitRealtimeRun(largestUs && *largestUs > 0 ? *largestUs : kUsualTimeLimitUs))
    return {RealtimeKitAnswer::kNoTimeLimit, 0, {}};
  const qlonglong wanted = std::max(1, priority);
  const int granted = static_cast<int>(std::clamp<qlonglong>(highest.value_or(wanted), 1, wanted));
  QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                    QStringLiteral("MakeThreadRealtime"));
  ask << QVariant::fromValue(static_cast<qulonglong>(threadId))
      << QVariant::fromValue(static_cast<uint>(granted));
  reply = kit.bus.call(ask, QDBus::Block, MsLeft(deadline));
  if (reply.type() != QDBusMessage::ReplyMessage) return Failure(reply);
  return {RealtimeKitAnswer::kGranted, granted, {}};
}

}  // namespace platform
