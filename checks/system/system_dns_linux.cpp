// systemd-resolved over the system bus when the configured resolvers lead to it; glibc's own
// resolver otherwise.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "checks/system/gio_library_linux.h"
#include "checks/system/gio_library_linux.h"
#include "checks/system/resolved_rules.h"
#include "checks/system/system_dns.h"
#include "kit/core/call_lane.h"
#include "kit/core/deadline.h"

namespace dnslens {
namespace {

using namespace std::chrono_literals;

// The whole observation; a bus that takes longer costs this and is then left behind.
constexpr auto observeLimit = 8s;
// A service that has not answered a property read by then is not going to.
constexpr auto readLimit = 2s;
// Long enough for an encrypted connection to be set up before the answer.
constexpr auto resolveLimit = 5s;

// Far above any machine's interfaces; servers beyond are not read.
constexpr gsize serverLimit = 64;

constexpr const char* service = "org.freedesktop.resolve1";
constexpr const char* managerPath = "/org/freedesktop/resolve1";
constexpr const char* managerInterface = "org.freedesktop.resolve1.Manager";
constexpr const char* linkInterface = "org.freedesktop.resolve1.Link";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

struct Unref {
  void operator()(GDBusConnection* bus) const {
    gio.g_dbus_connection_close_sync(bus, nullptr, nullptr);
    gio.g_object_unref(bus);
  }
  void operator()(GVariant* value) const { gio.g_variant_unref(value); }
};
using Bus = std::unique_ptr<GDBusConnection, Unref>;
using Variant = std::unique_ptr<GVariant, Unref>;

// A connection of our own to the system bus, not GLib's shared one: nothing stays connected
// between probes, and no other user of the shared one is disturbed. It has no timeout of its
// own; the lane bounds it.
Bus connectSystemBus() {
  gchar* address = gio.g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = gio.g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  gio.g_free(address);
  return Bus(bus);
}

// The milliseconds a call may take: its own limit, within what is left of the observation.
int timeoutOf(std::chrono::milliseconds limit, const kit::Deadline& deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remaining());
  return static_cast<int>(std::max(std::min(limit, left), 1ms).count());
}

// Calls to the service, which is never started for us: a machine without it running shows
// what its own resolver does. After one call times out, the service is asked nothing more.
class ResolvedBus {
 public:
  ResolvedBus(Bus bus, kit::Deadline deadline) : bus_(std::move(bus)), deadline_(deadline) {}

  // The reply, or none on any failure.
  Variant call(const char* path, const char* interface, const char* method, GVariant* args,
               const char* replyType, std::chrono::milliseconds limit) {
    if (timedOut_ || deadline_.expired()) {
      if (args) gio.g_variant_unref(gio.g_variant_ref_sink(args));
      return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = gio.g_dbus_connection_call_sync(
        bus_.get(), service, path, interface, method, args, gio.g_variant_type_checked_(replyType),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutOf(limit, deadline_), nullptr, &error);
    if (error) {
      timedOut_ = gio.g_error_matches(error, gio.g_io_error_quark(), G_IO_ERROR_TIMED_OUT);
      gio.g_error_free(error);
    }
    return Variant(reply);
  }

 private:
  Bus bus_;
  kit::Deadline deadline_;
  bool timedOut_ = false;
};

// The DNS over TLS and DNSSEC settings among a GetAll reply's properties.
ResolvedSettings settingsOf(const Variant& reply) {
  const Variant all(gio.g_variant_get_child_value(reply.get(), 0));
  const auto text = [&](const char* name) -> std::optional<std::string> {
    const Variant value(gio.g_variant_lookup_value(all.get(), name, G_VARIANT_TYPE_STRING));
    if (!value) return std::nullopt;
    return gio.g_variant_get_string(value.get(), nullptr);
  };
  ResolvedSettings settings{text("DNSOverTLS"), text("DNSSEC"), std::nullopt};
  if (const Variant supported{
          gio.g_variant_lookup_value(all.get(), "DNSSECSupported", G_VARIANT_TYPE_BOOLEAN)}) {
    settings.dnssecSupported = gio.g_variant_get_boolean(supported.get());
  }
  return settings;
}

Variant allProperties(ResolvedBus& bus, const char* path, const char* interface) {
  return bus.call(path, propertiesInterface, "GetAll", gio.g_variant_new("(s)", interface),
                  "(a{sv})", readLimit);
}

void readManager(ResolvedBus& bus, ResolvedReport& report) {
  const Variant reply = allProperties(bus, managerPath, managerInterface);
  if (!reply) return;
  report.manager = settingsOf(reply);
  const Variant all(gio.g_variant_get_child_value(reply.get(), 0));
  if (const Variant servers{
          gio.g_variant_lookup_value(all.get(), "DNS", gio.g_variant_type_checked_("a(iiay)"))}) {
    const gsize count = std::min(gio.g_variant_n_children(servers.get()), serverLimit);
    for (gsize i = 0; i < count; ++i) {
      gint32 ifindex = 0;
      gio.g_variant_get_child(servers.get(), i, "(i@i@ay)", &ifindex, nullptr, nullptr);
      report.serverLinks.push_back(ifindex);
    }
  }
}

void resolveOnce(ResolvedBus& bus, const std::string& probeName, ResolvedReport& report) {
  const Variant reply = bus.call(
      managerPath, managerInterface, "ResolveHostname",
      gio.g_variant_new("(isit)", 0, probeName.c_str(), 0 /* any family */, resolvedFlag::noCache),
      "(a(iiay)st)", resolveLimit);
  if (!reply) return;
  const Variant addresses(gio.g_variant_get_child_value(reply.get(), 0));
  guint64 flags = 0;
  gio.g_variant_get_child(reply.get(), 2, "t", &flags);
  gint32 ifindex = 0;
  if (gio.g_variant_n_children(addresses.get()) > 0) {
    gio.g_variant_get_child(addresses.get(), 0, "(i@i@ay)", &ifindex, nullptr, nullptr);
  }
  report.answer = ResolvedReport::Answer{flags, ifindex};
}

std::optional<ResolvedSettings> linkSettings(ResolvedBus& bus, int ifindex) {
  const Variant link = bus.call(managerPath, managerInterface, "GetLink",
                                gio.g_variant_new("(i)", ifindex), "(o)", readLimit);
  if (!link) return std::nullopt;
  const gchar* path = nullptr;
  gio.g_variant_get(link.get(), "(&o)", &path);
  const Variant reply = allProperties(bus, path, linkInterface);
  if (!reply) return std::nullopt;
  return settingsOf(reply);
}

// Everything the service tells within `deadline`; a service that stops answering is asked
// nothing more.
ResolvedReport askResolved(const std::string& probeName, const kit::Deadline& deadline) {
  ResolvedReport report;
  // Without GIO the service cannot be asked, as when no bus answers.
  if (!loadGio()) return report;
  Bus connection = connectSystemBus();
  if (!connection) return report;
  ResolvedBus bus(std::move(connection), deadline);
  readManager(bus, report);
  resolveOnce(bus, probeName, report);
  for (int ifindex : linksToAsk(report)) {
    if (auto settings = linkSettings(bus, ifindex)) report.links[ifindex] = *settings;
  }
  return report;
}

// A bus that takes a connection and never answers holds GLib's connect without a timeout;
// here it holds a helper thread instead of the checks.
kit::CallLane busLane;

}  // namespace

SystemDnsFacts observeSystemDns(const std::string& probeName,
                                const std::vector<ConfiguredResolver>& configured) {
  if (!throughResolved(configured)) return {systemResolverTransport(configured), std::nullopt};
  const kit::Deadline deadline = kit::Deadline::after(observeLimit);
  auto asked =
      busLane.run(deadline, [probeName, deadline] { return askResolved(probeName, deadline); });
  return resolvedFacts(asked.value.value_or(ResolvedReport{}), configured);
}

}  // namespace dnslens
