// Over the desktop notification service on the session bus, through libnotify. libnotify and
// the GLib stack under it are loaded at the first notice: most runs show none, and a start-up
// that maps them waits for them.
#include <dlfcn.h>
#include <libnotify/notify.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "kit/core/metadata.h"
#include "kit/core/shared_library_linux.h"
#include "kit/glfw/desktop_notice.h"
#include "kit/ui/png.h"

namespace kit {
namespace {

// The functions of libnotify and GLib the notice calls, named as theirs.
struct NoticeLibrary {
  decltype(&::notify_init) notify_init;
  decltype(&::notify_is_initted) notify_is_initted;
  decltype(&::notify_get_server_caps) notify_get_server_caps;
  decltype(&::notify_notification_new) notify_notification_new;
  decltype(&::notify_notification_update) notify_notification_update;
  decltype(&::notify_notification_set_hint) notify_notification_set_hint;
  decltype(&::notify_notification_show) notify_notification_show;
  decltype(&::g_bus_get) g_bus_get;
  decltype(&::g_bus_get_finish) g_bus_get_finish;
  decltype(&::g_cancellable_new) g_cancellable_new;
  decltype(&::g_cancellable_cancel) g_cancellable_cancel;
  decltype(&::g_object_unref) g_object_unref;
  decltype(&::g_main_context_new) g_main_context_new;
  decltype(&::g_main_context_push_thread_default) g_main_context_push_thread_default;
  decltype(&::g_main_context_pop_thread_default) g_main_context_pop_thread_default;
  decltype(&::g_main_context_iteration) g_main_context_iteration;
  decltype(&::g_main_context_unref) g_main_context_unref;
  decltype(&::g_timeout_source_new) g_timeout_source_new;
  decltype(&::g_source_set_callback) g_source_set_callback;
  decltype(&::g_source_attach) g_source_attach;
  decltype(&::g_source_destroy) g_source_destroy;
  decltype(&::g_source_unref) g_source_unref;
  decltype(&::g_variant_new) g_variant_new;
  decltype(&::g_variant_new_fixed_array) g_variant_new_fixed_array;
  decltype(&::g_variant_new_string) g_variant_new_string;
  decltype(&::g_markup_escape_text) g_markup_escape_text;
  decltype(&::g_strdup) g_strdup;
  decltype(&::g_free) g_free;
  decltype(&::g_list_free_full) g_list_free_full;
  decltype(&::g_error_free) g_error_free;
  decltype(&::g_log_set_handler) g_log_set_handler;
};

// libnotify by its fixed soname, never a path from outside, with every function resolved;
// GLib's are found among its dependencies. Loaded once, and kept: none when it cannot be.
const NoticeLibrary* noticeLibrary() {
  static const std::optional<NoticeLibrary> loaded = []() -> std::optional<NoticeLibrary> {
    void* library = dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    NoticeLibrary lib{};
#define KIT_RESOLVE(name) kit::resolveSymbol(library, #name, lib.name)
    const bool complete =
        KIT_RESOLVE(notify_init) && KIT_RESOLVE(notify_is_initted) &&
        KIT_RESOLVE(notify_get_server_caps) && KIT_RESOLVE(notify_notification_new) &&
        KIT_RESOLVE(notify_notification_update) && KIT_RESOLVE(notify_notification_set_hint) &&
        KIT_RESOLVE(notify_notification_show) && KIT_RESOLVE(g_bus_get) &&
        KIT_RESOLVE(g_bus_get_finish) && KIT_RESOLVE(g_cancellable_new) &&
        KIT_RESOLVE(g_cancellable_cancel) && KIT_RESOLVE(g_object_unref) &&
        KIT_RESOLVE(g_main_context_new) && KIT_RESOLVE(g_main_context_push_thread_default) &&
        KIT_RESOLVE(g_main_context_pop_thread_default) && KIT_RESOLVE(g_main_context_iteration) &&
        KIT_RESOLVE(g_main_context_unref) && KIT_RESOLVE(g_timeout_source_new) &&
        KIT_RESOLVE(g_source_set_callback) && KIT_RESOLVE(g_source_attach) &&
        KIT_RESOLVE(g_source_destroy) && KIT_RESOLVE(g_source_unref) &&
        KIT_RESOLVE(g_variant_new) && KIT_RESOLVE(g_variant_new_fixed_array) &&
        KIT_RESOLVE(g_variant_new_string) && KIT_RESOLVE(g_markup_escape_text) &&
        KIT_RESOLVE(g_strdup) && KIT_RESOLVE(g_free) && KIT_RESOLVE(g_list_free_full) &&
        KIT_RESOLVE(g_error_free) && KIT_RESOLVE(g_log_set_handler);
#undef KIT_RESOLVE
    if (complete) return lib;
    dlclose(library);
    return std::nullopt;
  }();
  return loaded ? &*loaded : nullptr;
}

// Big enough for any notification bubble, small enough for a bus message.
constexpr int iconSide = 64;
// A session bus that has not taken the connection by then is not going to.
constexpr std::chrono::milliseconds busConnectLimit{5000};

// The identity's icon shrunk to iconSide by averaging whole blocks; none if it cannot be.
std::optional<RgbaImage> noticeIcon() {
  const std::optional<RgbaImage> full = decodePng(metadata().icon.content);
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
GVariant* imageData(const NoticeLibrary& lib, const RgbaImage& icon) {
  GVariant* pixels =
      lib.g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.pixels.data(), icon.pixels.size(), 1);
  return lib.g_variant_new("(iiibii@ay)", icon.width, icon.height, icon.width * 4, TRUE, 8, 4,
                           pixels);
}

// A server that reads markup in the body would take "<" or "&" in outside text for it.
bool serverReadsBodyMarkup(const NoticeLibrary& lib) {
  GList* caps = lib.notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) {
    if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  lib.g_list_free_full(caps, lib.g_free);
  return markup;
}

// The session bus, connected within busConnectLimit, or none. GLib keeps one connection to it
// for the process, which libnotify then finds ready: its own connect waits without a timeout
// for a bus that accepts and never answers. Its calls on the connection end within D-Bus's
// own timeout.
GDBusConnection* sessionBus(const NoticeLibrary& lib) {
  struct Connecting {
    const NoticeLibrary& lib;
    GCancellable* cancel;
    GDBusConnection* bus = nullptr;
    bool done = false;
  } connecting{lib, lib.g_cancellable_new()};
  GMainContext* context = lib.g_main_context_new();
  lib.g_main_context_push_thread_default(context);
  lib.g_bus_get(
      G_BUS_TYPE_SESSION, connecting.cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Connecting*>(data);
        c->bus = c->lib.g_bus_get_finish(result, nullptr);
        c->done = true;
      },
      &connecting);
  GSource* limit = lib.g_timeout_source_new(static_cast<guint>(busConnectLimit.count()));
  lib.g_source_set_callback(
      limit,
      [](gpointer data) -> gboolean {
        const auto* c = static_cast<Connecting*>(data);
        c->lib.g_cancellable_cancel(c->cancel);
        return G_SOURCE_REMOVE;
      },
      &connecting, nullptr);
  lib.g_source_attach(limit, context);
  // A cancelled connect ends promptly too, and still reports.
  while (!connecting.done) lib.g_main_context_iteration(context, TRUE);
  lib.g_source_destroy(limit);
  lib.g_source_unref(limit);
  lib.g_object_unref(connecting.cancel);
  lib.g_main_context_pop_thread_default(context);
  lib.g_main_context_unref(context);
  return connecting.bus;
}

// libnotify warns on standard error when no service answers; the program logs nothing of
// its own, and a missing service is no fault of it.
void silenceLibnotify(const NoticeLibrary& lib) {
  lib.g_log_set_handler(
      "libnotify", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
}

}  // namespace

struct NativeNotice::System {
  // Made for the first notice: most runs show none.
  std::optional<std::optional<RgbaImage>> icon;
  GDBusConnection* bus = nullptr;  // held, so that GLib keeps it for libnotify
  // By tag, kept so that each show replaces its tag's notice instead of adding one, and
  // never another tag's.
  std::map<int, NotifyNotification*> notices;

  // Both are held only once the library is loaded.
  ~System() {
    for (const auto& [tag, notice] : notices) noticeLibrary()->g_object_unref(notice);
    if (bus) noticeLibrary()->g_object_unref(bus);
  }
};

// The service names the notice after the desktop entry it points to.
NativeNotice::NativeNotice(std::string) : system_(std::make_unique<System>()) {}

NativeNotice::~NativeNotice() = default;

bool NativeNotice::show(int tag, const std::string& summary, const std::string& body) {
  // Without the library there is no notice, as without a service.
  const NoticeLibrary* loaded = noticeLibrary();
  if (!loaded) return false;
  const NoticeLibrary& lib = *loaded;
  System& s = *system_;
  if (!s.bus && !(s.bus = sessionBus(lib))) return false;
  if (!lib.notify_is_initted()) {
    silenceLibnotify(lib);
    if (!lib.notify_init(metadata().name.c_str())) return false;
  }
  gchar* escaped = serverReadsBodyMarkup(lib) ? lib.g_markup_escape_text(body.c_str(), -1)
                                              : lib.g_strdup(body.c_str());
  NotifyNotification*& notice = s.notices[tag];
  if (notice) {
    lib.notify_notification_update(notice, summary.c_str(), escaped, nullptr);
  } else {
    notice = lib.notify_notification_new(summary.c_str(), escaped, nullptr);
    lib.notify_notification_set_hint(notice, "desktop-entry",
                                     lib.g_variant_new_string(metadata().id.c_str()));
    if (!s.icon) s.icon = noticeIcon();
    if (*s.icon) lib.notify_notification_set_hint(notice, "image-data", imageData(lib, **s.icon));
  }
  lib.g_free(escaped);
  // Without a service the call fails; the program has no one to tell.
  GError* error = nullptr;
  const bool shown = lib.notify_notification_show(notice, &error);
  if (error) lib.g_error_free(error);
  return shown;
}

// The service keeps and expires its notices itself.
void NativeNotice::remove() {}

// The notice carries no action to click.
void NativeNotice::setOnActivated(std::function<void()>) {}

}  // namespace kit
