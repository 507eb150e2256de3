#pragma once

#include <string_view>
#include <vector>

#include "kit/ui/widget.h"

// Drawing steps the widgets share, into the current ImGui window. UI thread only.
namespace kit {

// The theme's "text" size in the face of `style`.
FontAt textFont(const Ctx& c, TextStyle style = {});

// One line of text, cut where it leaves the clip rectangle: ImGui reserves room for every
// byte it is handed, so a line of megabytes would cost that much each frame for one screen's
// width of glyphs.
void drawText(FontAt font, ImVec2 pos, ImU32 color, std::string_view text);

// Height of `lines` lines of `font` set apart by "lineSpacing".
float linesHeight(const Ctx& c, FontAt font, std::size_t lines);

// Draws `lines` from `pos` down, "lineSpacing" apart; only those that reach into the clip
// rectangle.
void drawLines(const Ctx& c, FontAt font, ImVec2 pos, ImU32 color,
               const std::vector<std::string_view>& lines);

// The theme's icon `name` at the "iconInline" size, its glyph's box centred on `centre`.
void drawIcon(const Ctx& c, std::string_view name, ImVec2 centre, ImU32 color);

// A soft "shadow" along the edges of `r`, fading outward.
void drawShadow(const Ctx& c, Rect r);

}  // namespace kit
