// Colours the program chooses itself (the status bar's navy, the access
// log's green and red, the help pages' headings, the background fill
// styles) are picked for a light window. On a dark palette each is turned
// into its counterpart for a dark background: its lightness is mirrored
// (navy becomes a light blue, a pale yellow fill a dark one), while its hue
// and saturation stay, so the colour still means what it meant.
#pragma once

#include <QColor>
#include <QImage>

class QWidget;

namespace PaletteColours {

// Whether `background` is a dark colour (lightness below the middle).
bool IsDark(const QColor& background);

// `colour`, chosen for a light background, made fit for `background`: the
// colour itself on a light background, its lightness mirrored on a dark one.
QColor For(const QColor& colour, const QColor& background);

// The same for every pixel of `image` (a picture drawn for a light window).
QImage For(const QImage& image, const QColor& background);

// The background a widget's own drawing stands on: its window colour.
QColor WindowOf(const QWidget& widget);

}  // namespace PaletteColours
