// Over the desktop notification service on the session bus, through libnotify.
#include <libnotify/notify.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "kit/core/metadata.h"
#include "kit/glfw/desktop_notice.h"

namespace kit {
namespace {

// Big enough for any notification bubble, small enough for a bus message.
constexpr int iconSide = 64;
// A session bus that has not taken the connection by then is not going to.
constexpr std::chrono::milliseconds busConnectLimit{5000};

// The identity's icon shrunk to iconSide by averaging whole blocks; none if it cannot be.
std::optional<RgbaImage> noticeIcon(const std::optional<RgbaImage>& full) {
  if (!full || full->width != full->height || full->width % iconSide != 0) return std::nullopt;
  const int block = full->width / iconSide;
  RgbaImage icon{iconSide, iconSide, std::vector<unsigned char>(iconSide * iconSide * 4)};
  for (int y = 0; y < iconSide; ++y) {
    for (int x = 0; x < iconSide; ++x) {
      for (int channel = 0; channel < 4; ++channel) {
        int sum = 0;
        for (int dy = 0; dy < block; ++dy) {
          for (int dx = 0; dx < block; ++dx) {
            sum += full->pixels[((y * block + dy) * full->width + x * block + dx) * 4 + channel];
          }
        }
        icon.pixels[(y * iconSide + x) * 4 + channel] =
            static_cast<unsigned char>(sum / (block * block));
      }
    }
  }
  return icon;
}

// The notification specification's image-data hint: (width, height, rowstride, alpha,
// bits per sample, channels, pixels).
GVariant* imageData(const RgbaImage& icon) {
  GVariant* pixels =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.pixels.data(), icon.pixels.size(), 1);
  return g_variant_new("(iiibii@ay)", icon.width, icon.height, icon.width * 4, TRUE, 8, 4, pixels);
}

// A server that reads markup in the body would take "<" or "&" in outside text for it.
bool serverReadsBodyMarkup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) {
    if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

// The session bus, connected within busConnectLimit, or none. GLib keeps one connection to it
// for the process, which libnotify then finds ready: its own connect waits without a timeout
// for a bus that accepts and never answers. Its calls on the connection end within D-Bus's
// own timeout.
GDBusConnection* sessionBus() {
  struct Connecting {
    GDBusConnection* bus = nullptr;
    bool done = false;
  } connecting;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancel = g_cancellable_new();
  g_bus_get(
      G_BUS_TYPE_SESSION, cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Connecting*>(data);
        c->bus = g_bus_get_finish(result, nullptr);
        c->done = true;
      },
      &connecting);
  GSource* limit = g_timeout_source_new(static_cast<guint>(busConnectLimit.count()));
  g_source_set_callback(
      limit,
      [](gpointer c) -> gboolean {
        g_cancellable_cancel(static_cast<GCancellable*>(c));
        return G_SOURCE_REMOVE;
      },
      cancel, nullptr);
  g_source_attach(limit, context);
  // A cancelled connect ends promptly too, and still reports.
  while (!connecting.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(limit);
  g_source_unref(limit);
  g_object_unref(cancel);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return connecting.bus;
}

// libnotify warns on standard error when no service answers; the program logs nothing of
// its own, and a missing service is no fault of it.
void silenceLibnotify() {
  g_log_set_handler(
      "libnotify", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
}

}  // namespace

struct NativeNotice::System {
  std::optional<RgbaImage> icon;
  GDBusConnection* bus = nullptr;  // held, so that GLib keeps it for libnotify
  // By tag, kept so that each show replaces its tag's notice instead of adding one, and
  // never another tag's.
  std::map<int, NotifyNotification*> notices;

  ~System() {
    for (const auto& [tag, notice] : notices) g_object_unref(notice);
    if (bus) g_object_unref(bus);
  }
};

// The service names the notice after the desktop entry it points to.
NativeNotice::NativeNotice(const std::optional<RgbaImage>& icon, std::string)
    : system_(std::make_unique<System>()) {
  system_->icon = noticeIcon(icon);
}

NativeNotice::~NativeNotice() = default;

bool NativeNotice::show(int tag, const std::string& summary, const std::string& body) {
  System& s = *system_;
  if (!s.bus && !(s.bus = sessionBus())) return false;
  if (!notify_is_initted()) {
    silenceLibnotify();
    if (!notify_init(metadata().name.c_str())) return false;
  }
  gchar* escaped =
      serverReadsBodyMarkup() ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
  NotifyNotification*& notice = s.notices[tag];
  if (notice) {
    notify_notification_update(notice, summary.c_str(), escaped, nullptr);
  } else {
    notice = notify_notification_new(summary.c_str(), escaped, nullptr);
    notify_notification_set_hint(notice, "desktop-entry",
                                 g_variant_new_string(metadata().id.c_str()));
    if (s.icon) notify_notification_set_hint(notice, "image-data", imageData(*s.icon));
  }
  g_free(escaped);
  // Without a service the call fails; the program has no one to tell.
  GError* error = nullptr;
  const bool shown = notify_notification_show(notice, &error);
  if (error) g_error_free(error);
  return shown;
}

// The service keeps and expires its notices itself.
void NativeNotice::remove() {}

// The notice carries no action to click.
void NativeNotice::setOnActivated(std::function<void()>) {}

}  // namespace kit
