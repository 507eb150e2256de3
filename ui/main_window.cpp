#include "ui/main_window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cycle_text.h"
#include "app/interval.h"
#include "app/look.h"
#include "kit/ui/widgets.h"

namespace dnslens {
namespace {

using kit::WidgetPtr;

WidgetPtr header() {
  auto wordmark =
      std::make_shared<kit::Text>("CORVANE", accentGreen, 18, kit::TextStyle{.bold = true});
  auto subtitle = std::make_shared<kit::Text>(
      std::string("DNS Resolver Probe — resolving ") + probeName, mutedGrey, 12, kit::TextStyle{});
  return std::make_shared<kit::VBox>(std::vector<WidgetPtr>{wordmark, subtitle});
}

std::shared_ptr<kit::Label> boundLabel(kit::BoundString& item, kit::Wrapping wrapping,
                                       kit::TextStyle style = {}) {
  auto label = std::make_shared<kit::Label>("", wrapping, style);
  label->bind(item);
  return label;
}

// A wrapping label as tall as its text, scrolling once the window has reached the screen's
// height and the column runs short of room; with `tooltip`, that shown over its lines.
WidgetPtr scrolledLabel(kit::BoundString& item, std::function<std::string()> tooltip = {}) {
  constexpr float leastHeight = 60;  // about three lines
  auto label = boundLabel(item, kit::Wrapping::words);
  if (tooltip) label->setTooltip(std::move(tooltip));
  return std::make_shared<kit::VScroll>(label, leastHeight, kit::VScroll::Sizing::fitted);
}

// The addresses, on one line unless the widest window cannot hold them; then their lines
// scroll too once the column runs short of room.
WidgetPtr addresses(probeApp& app) {
  constexpr float leastHeight = 80;  // about two lines
  auto text = std::make_shared<kit::Text>(
      "", accentGreen, 30, kit::TextStyle{.bold = true, .monospace = true}, addressSeparator);
  text->bind(app.ipLabel);
  text->bindColor(app.ipColor);
  text->setTooltip(
      [&app](std::optional<std::size_t> pointedAt) { return app.addressTooltip(pointedAt); });
  return std::make_shared<kit::VScroll>(text, leastHeight, kit::VScroll::Sizing::fitted);
}

WidgetPtr upstreamCard(probeApp& app) {
  return std::make_shared<kit::Card>(
      "Effective upstream resolver",
      "public egress IP of the DNS server that actually performed the lookup",
      std::make_shared<kit::VBox>(
          std::vector<WidgetPtr>{addresses(app), scrolledLabel(app.ptrLabel)}));
}

WidgetPtr configuredCard(probeApp& app) {
  return std::make_shared<kit::Card>(
      "System-configured resolver(s)",
      "what your OS is directly configured to query "
      "(/etc/resolv.conf on Unix · registry on Windows)",
      scrolledLabel(app.cfgLabel, [&app] { return app.configuredTooltip(); }));
}

std::shared_ptr<kit::Select> intervalChooser(probeApp& app) {
  std::vector<std::string> labels;
  for (const auto& option : intervalOptions) labels.emplace_back(option.label);
  auto chooser = std::make_shared<kit::Select>(
      labels, [&app](const std::string& label) { app.onIntervalChosen(label); });
  chooser->setPlaceholder("(Select one)");
  return chooser;
}

// The history list in its card; Ctrl+C copies the row selected in it, or the report.
WidgetPtr historyCard(probeApp& app) {
  auto list = std::make_shared<kit::List>(app.history, historySeparator);
  list->setRowTooltip([&app](std::size_t row) { return app.historyTooltip(row); });
  app.win.setOnCopy([&app, rows = list] {
    const int selected = rows->selectedRow();
    return app.copiedText(selected < 0 ? std::nullopt
                                       : std::optional(static_cast<std::size_t>(selected)));
  });
  return std::make_shared<kit::Card>("Change history",
                                     "a new entry is recorded whenever the resolver IP changes",
                                     std::make_shared<kit::VScroll>(list, 150));
}

// "Refresh now", also on the keys browsers and file managers refresh with.
WidgetPtr refreshButton(probeApp& app) {
  auto button = std::make_shared<kit::Button>("", "viewRefresh", [&app] { app.onRefreshTapped(); });
  button->bind(app.refreshLabel);
  button->bindEnabled(app.refreshEnabled);
  button->setHighImportance(true);
  for (const kit::Shortcut shortcut : {kit::Shortcut{.key = kit::ShortcutKey::f5},
                                       kit::Shortcut{.key = kit::ShortcutKey::r, .ctrl = true}})
    app.win.addShortcut(shortcut, [button] { button->tap(); });
  return button;
}

}  // namespace

void buildMainWindow(probeApp& app, const std::string& chosenLabel) {
  auto upstream = upstreamCard(app);
  auto configured = configuredCard(app);

  auto chooser = intervalChooser(app);
  chooser->setSelected(chosenLabel);

  auto controls = std::make_shared<kit::Border>(
      std::make_shared<kit::HBox>(
          std::vector<WidgetPtr>{std::make_shared<kit::Label>("Refresh interval:"), chooser}),
      refreshButton(app));
  auto status = boundLabel(app.statusLabel, kit::Wrapping::off);
  auto updated = boundLabel(app.updLabel, kit::Wrapping::off, {.italic = true});

  auto column = std::make_shared<kit::VBox>(std::vector<WidgetPtr>{
      header(), std::make_shared<kit::Separator>(), upstream, configured, controls,
      std::make_shared<kit::Separator>(), status, updated, historyCard(app)});

  app.win.setContent(std::make_shared<kit::Padded>(column));
  app.win.resize({580, 660});
  app.win.setOnClosed([&app] { app.onWindowClosed(); });
}

}  // namespace dnslens
