// Over the desktop notification service on the session bus, through libnotify.
#include <libnotify/notify.h>

#include <cstring>
#include <vector>

#include "kit/core/metadata.h"
#include "kit/glfw/desktop_notice.h"

namespace kit {
namespace {

// Big enough for any notification bubble, small enough for a bus message.
constexpr int iconSide = 64;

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

// libnotify warns on standard error when no service answers; the program logs nothing of
// its own, and a missing service is no fault of it.
void silenceLibnotify() {
  g_log_set_handler(
      "libnotify", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
}

}  // namespace

struct DesktopNotice::System {
  std::optional<RgbaImage> icon;
};

DesktopNotice::DesktopNotice(const std::optional<RgbaImage>& icon)
    : system_(std::make_unique<System>(System{noticeIcon(icon)})) {}

DesktopNotice::~DesktopNotice() = default;

bool DesktopNotice::show(const std::string& summary, const std::string& body) {
  if (!notify_is_initted()) {
    silenceLibnotify();
    if (!notify_init(metadata().name.c_str())) return false;
  }
  gchar* escaped =
      serverReadsBodyMarkup() ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
  NotifyNotification* notice = notify_notification_new(summary.c_str(), escaped, nullptr);
  g_free(escaped);
  notify_notification_set_hint(notice, "desktop-entry",
                               g_variant_new_string(metadata().id.c_str()));
  if (system_->icon) notify_notification_set_hint(notice, "image-data", imageData(*system_->icon));
  // Without a service the call fails; the program has no one to tell.
  GError* error = nullptr;
  const bool shown = notify_notification_show(notice, &error);
  if (error) g_error_free(error);
  g_object_unref(notice);
  return shown;
}

// The service keeps and expires its notices itself.
void DesktopNotice::remove() {}

}  // namespace kit
