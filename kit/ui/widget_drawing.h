#pragma once

#include <string_view>
#include <vector>

#include "kit/ui/widget.h"

// Drawing steps the widgets share, into the current ImGui window. UI thread only.
namespace kit {

// `r` with its edges on whole pixels, so that what is drawn in it is crisp at any scale and a
// window laid over it rounds the same way.
Rect snapped(Rect r);

// The theme's "separator" thickness in whole device pixels, never less than one: at a
// fractional scale a thickness between pixels would be drawn one pixel here, two there.
float separatorThickness(const Ctx& c);

// A separator line `separatorThickness` tall from `top`, across `left` to `right`, on whole
// device pixels.
void drawSeparator(const Ctx& c, float left, float right, float top);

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

// A soft "shadow" along the edges of `r`, fading outward, on whole device pixels.
void drawShadow(const Ctx& c, Rect r);

}  // namespace kit
